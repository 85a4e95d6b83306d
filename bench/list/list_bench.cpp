// Rebuilding the entry list of a large tree under "All", against a QTreeWidget filled with the
// same rows, texts and colours; prints "name value" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include "platform/startup.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/main_window.h"

namespace {

constexpr int topDirectories = 10;
constexpr int subDirectories = 15;  // below each top directory: 150 directories that hold archives
constexpr int runs = 5;

const EntryStatus statuses[] = {EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Equal, EntryStatus::New,
                                EntryStatus::Changed, EntryStatus::Obsolete};

// A mirror of archives spread over two directory levels, each with its readme beside it and a
// description of 10 to 70 characters; the same seed gives the same tree.
void generateTree(RepoDir& root, int archives) {
    std::mt19937 random(8408);
    std::uniform_int_distribution<int> descriptionLength(10, 70), letter('a', 'z'), size(1, 2'000'000);
    std::vector<RepoDir*> levels;
    for (int top = 0; top < topDirectories; ++top) {
        RepoDir* category = createDir(root, "category" + std::to_string(top), EntryStatus::Obsolete);
        for (int sub = 0; sub < subDirectories; ++sub)
            levels.push_back(createDir(*category, "sub" + std::to_string(sub), EntryStatus::Obsolete));
    }
    for (int i = 0; i < archives; ++i) {
        RepoDir& level = *levels[static_cast<size_t>(i) % levels.size()];
        const std::string name = "archive" + std::to_string(i) + ".lha";
        const EntryStatus status = statuses[static_cast<size_t>(i) % std::size(statuses)];
        RepoEntry* archive = insertEntry(level, name, size(random), status, EntryKind::File);
        if (status != EntryStatus::Obsolete) {
            std::string description(static_cast<size_t>(descriptionLength(random)), ' ');
            for (size_t c = 1; c < description.size(); ++c) description[c] = static_cast<char>(letter(random));
            setDescription(*archive, description);
        }
        insertEntry(level, readmeName(name), 0, status, EntryKind::File);
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The rebuild as the program runs it, with the list attached to the shown gadget and drawn once.
double rebuildMilliseconds(GuiContext& gui, RepoDir& root) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        rebuildEntryList(gui, root);
        QApplication::processEvents();
        times.push_back(millisecondsSince(start));
    }
    return median(times);
}

QColor penColour(EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: return QColor(0x00, 0x77, 0x00);
    case EntryStatus::Obsolete: return QColor(0x44, 0x44, 0x44);
    case EntryStatus::New: return QColor(0xAA, 0x00, 0x00);
    case EntryStatus::Changed: return QColor(0x00, 0x00, 0xAA);
    }
    return {};
}

void fillItems(QTreeWidgetItem* parent, QList<QTreeWidgetItem*>* topLevel, const RepoDir& level, std::string& text) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(entry->name)));
            fillItems(item, nullptr, *entry->subDir, text);
            if (parent)
                parent->addChild(item);
            else
                topLevel->append(item);
            continue;
        }
        if (isReadmeEntry(*entry)) continue;
        formatArchiveText(*entry, text);
        auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(text)));
        item->setForeground(0, QBrush(penColour(entry->status)));
        if (parent)
            parent->addChild(item);
        else
            topLevel->append(item);
    }
}

// The same rows, texts and colours filled into a shown QTreeWidget by a plain Qt program.
double treeWidgetMilliseconds(const RepoDir& root) {
    QTreeWidget widget;
    widget.setHeaderHidden(true);
    widget.setUniformRowHeights(true);
    widget.resize(640, 400);
    widget.show();
    QApplication::processEvents();
    std::vector<double> times;
    std::string text;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        widget.clear();
        QList<QTreeWidgetItem*> topLevel;
        fillItems(nullptr, &topLevel, root, text);
        widget.addTopLevelItems(topLevel);
        QApplication::processEvents();
        times.push_back(millisecondsSince(start));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (!openToolkit(argc, argv)) {
        std::fprintf(stderr, "no display platform for the window toolkit\n");
        return 1;
    }
    double rebuild100k = 0, rebuild200k = 0, treeWidget100k = 0;
    {
        GuiContext gui;
        createGui(gui);
        if (!gui.ok) return 1;
        RepoDir tree100k, tree200k;
        generateTree(tree100k, 100'000);
        generateTree(tree200k, 200'000);
        rebuild100k = rebuildMilliseconds(gui, tree100k);
        rebuild200k = rebuildMilliseconds(gui, tree200k);
        clearEntryRows(gui);
        treeWidget100k = treeWidgetMilliseconds(tree100k);
        destroyGui(gui);
    }
    std::printf("list_rebuild_100k_ms %.1f\n", rebuild100k);
    std::printf("list_rebuild_200k_ms %.1f\n", rebuild200k);
    std::printf("qtreewidget_fill_100k_ms %.1f\n", treeWidget100k);
    std::printf("list_rebuild_vs_qtreewidget_ratio %.3f\n", rebuild100k / treeWidget100k);
    std::printf("list_rebuild_scaling_200k_over_100k %.3f\n", rebuild200k / rebuild100k);
    closeToolkit();
    return 0;
}
