// Rebuilding the entry list of a large tree under "All", against a QTreeWidget filled with the
// same rows, texts and colours; prints "name value" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include "mirror_generator.h"
#include "platform/toolkit/startup.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/main_window.h"

namespace {

constexpr int runs = 7;  // the best run of each counts, so a busy machine disturbs the figures less

// The tree as the refresh leaves it: the generated mirror scanned, then merged with its index.
void buildComparedTree(RepoDir& root, std::size_t archives) {
    generateTree(root, archives);
    const std::string index = generateIndexText(archives);
    parseIndex(index.data(), index.size(), root);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}


// The rebuild as the program runs it, with the list attached to the shown gadget and drawn once.
double rebuildOnce(GuiContext& gui, RepoDir& root) {
    const auto start = std::chrono::steady_clock::now();
    rebuildEntryList(gui, root);
    QApplication::processEvents();
    return millisecondsSince(start);
}

struct Phases {
    double release = 0, fill = 0, hide = 0, attach = 0, paint = 0;
};

// The steps of one rebuild timed one by one, to tell where the time goes.
Phases rebuildPhases(GuiContext& gui, RepoDir& root) {
    Phases phases;
    auto step = [](double& total, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += millisecondsSince(start);
    };
    for (int run = 0; run < runs; ++run) {
        step(phases.release, [&] {
            SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, nullptr}});
            freeRows(*gui.mainList);
        });
        step(phases.fill, [&] { fillEntryRows(gui, root, 1); });
        step(phases.hide, [&] { HideAllListBrowserChildren(gui.mainList.get()); });
        step(phases.attach,
             [&] { SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, gui.mainList.get()}}); });
        step(phases.paint, [] { QApplication::processEvents(); });
    }
    for (double* total : {&phases.release, &phases.fill, &phases.hide, &phases.attach, &phases.paint}) *total /= runs;
    return phases;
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
            auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(entry->name.data(), qsizetype(entry->name.size()))));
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
double treeWidgetFillOnce(QTreeWidget& widget, const RepoDir& root) {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    widget.clear();
    QList<QTreeWidgetItem*> topLevel;
    fillItems(nullptr, &topLevel, root, text);
    widget.addTopLevelItems(topLevel);
    QApplication::processEvents();
    return millisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (!openToolkit(argc, argv)) {
        std::fprintf(stderr, "no display platform for the window toolkit\n");
        return 1;
    }
    double rebuild100k = 1e9, rebuild200k = 1e9, treeWidget100k = 1e9;
    Phases phases;
    {
        GuiContext gui;
        createGui(gui);
        if (!gui.ok) return 1;
        QTreeWidget widget;
        widget.setHeaderHidden(true);
        widget.setUniformRowHeights(true);
        widget.resize(640, 400);
        widget.show();
        RepoDir tree100k, tree200k;
        buildComparedTree(tree100k, 100'000);
        buildComparedTree(tree200k, 200'000);
        // Interleaved, so that both sides see the same load of the machine.
        for (int run = 0; run < runs; ++run) {
            rebuild100k = std::min(rebuild100k, rebuildOnce(gui, tree100k));
            treeWidget100k = std::min(treeWidget100k, treeWidgetFillOnce(widget, tree100k));
            rebuild200k = std::min(rebuild200k, rebuildOnce(gui, tree200k));
        }
        widget.clear();
        phases = rebuildPhases(gui, tree100k);
        clearEntryRows(gui);
        destroyGui(gui);
    }
    std::printf("list_rebuild_100k_ms %.1f\n", rebuild100k);
    std::printf("list_rebuild_200k_ms %.1f\n", rebuild200k);
    std::printf("qtreewidget_fill_100k_ms %.1f\n", treeWidget100k);
    std::printf("list_phase_release_100k_ms %.1f\n", phases.release);
    std::printf("list_phase_fill_100k_ms %.1f\n", phases.fill);
    std::printf("list_phase_hide_100k_ms %.1f\n", phases.hide);
    std::printf("list_phase_attach_100k_ms %.1f\n", phases.attach);
    std::printf("list_phase_paint_100k_ms %.1f\n", phases.paint);
    std::printf("list_rebuild_vs_qtreewidget_ratio %.3f\n", rebuild100k / treeWidget100k);
    std::printf("list_rebuild_scaling_200k_over_100k %.3f\n", rebuild200k / rebuild100k);
    closeToolkit();
    return 0;
}
