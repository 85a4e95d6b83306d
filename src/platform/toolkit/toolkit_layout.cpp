// layout.gadget on a QBoxLayout: children in a row or column, weights as stretch factors, labels before children.
#include <algorithm>
#include <vector>

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

#include "platform/toolkit/toolkit_gadgets.h"
#include "platform/toolkit/toolkit_object.h"

namespace {

// Collects the children and settings of one row or column, then lays them out with Qt in a single
// pass. setAttribute only records what it is given: a child enters the list first, and the label
// and weight tags after it apply to the child added last. finishCreation then runs placeChildren,
// which reads the finished list and builds the box, so orientation and spacing may be given before
// or after the children. Each child object is owned by its list entry, while its widget also sits
// inside the container, and this shapes both destruction and releaseChild.
constexpr LONG defaultWeight = 100;

struct LayoutChild {
    std::unique_ptr<Object> object;
    std::unique_ptr<Object> label;
    LONG weightedWidth = defaultWeight;
    LONG weightedHeight = defaultWeight;
};

// A labelled gadget is the label's buddy, so the label's mnemonic moves the keyboard to it, and is
// known to assistive technology by the label's words unless it was given a name of its own.
void nameAfterLabel(Object& child, Object& labelImage, QLabel& label) {
    auto* gadget = dynamic_cast<Gadget*>(&child);
    QWidget* focus = gadget ? gadget->focusWidget() : child.widget();
    if (!focus) return;
    label.setBuddy(focus);
    // A name set earlier wins, so only an unnamed widget takes the label's words.
    if (!focus->accessibleName().isEmpty()) return;
    QString name = labelImageText(&labelImage);
    // "Name:" is announced as "Name"; a single trailing colon is dropped.
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    focus->setAccessibleName(name);
}

struct LayoutObject : Object {
    LayoutObject() : Object(LAYOUT_CLASS), container(std::make_unique<QWidget>()) {}
    ~LayoutObject() override {
        // Children's widgets sit inside the container, so they go first.
        children.clear();
        // The box and the wrapper widgets made for labelled children have no other owner; Qt
        // deletes them with the container.
        container.reset();
    }

    std::unique_ptr<QWidget> container;
    // Order here is the order on screen, and the last entry is the one CHILD_ tags change. An
    // entry's object is never null when added, since setAttribute refuses null.
    std::vector<LayoutChild> children;
    bool vertical = false;
    bool evenSize = false;
    bool spaceOuter = false;
    // Read in two cases: a row in which no child grows, and a column's children of width weight 0.
    LONG horizontalAlignment = LALIGN_LEFT;

    QWidget* widget() override { return container.get(); }

    // Returns false for an unknown tag, a null object, or a child tag that arrives before any
    // child. Values take effect when placeChildren reads them.
    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case LAYOUT_Orientation: vertical = static_cast<LONG>(data) == LAYOUT_ORIENT_VERT; return true;
        case LAYOUT_EvenSize: evenSize = data != 0; return true;
        case LAYOUT_SpaceOuter: spaceOuter = data != 0; return true;
        case LAYOUT_HorizAlignment: horizontalAlignment = static_cast<LONG>(data); return true;
        case LAYOUT_AddChild:
        case LAYOUT_AddImage: {
            auto* child = reinterpret_cast<Object*>(data);
            if (!child) return false;
            child->owner = this;
            // Ownership passes to this layout here; the caller must not delete the object
            // afterwards.
            children.push_back(LayoutChild{std::unique_ptr<Object>(child), nullptr});
            return true;
        }
        case CHILD_Label: {
            auto* label = reinterpret_cast<Object*>(data);
            if (!label) return false;
            label->owner = this;
            // Ownership is taken before the check for a child, so a label that arrives with no
            // child to belong to is deleted rather than leaked.
            std::unique_ptr<Object> owned(label);
            if (children.empty()) return false;
            children.back().label = std::move(owned);
            // The gadget only borrows this pointer; the label belongs to the list entry, and
            // releaseChild clears the pointer when it gives the label away.
            if (auto* gadget = dynamic_cast<Gadget*>(children.back().object.get())) gadget->labelImage = label;
            return true;
        }
        case CHILD_WeightedWidth:
            if (children.empty()) return false;
            children.back().weightedWidth = static_cast<LONG>(data);
            return true;
        case CHILD_WeightedHeight:
            if (children.empty()) return false;
            children.back().weightedHeight = static_cast<LONG>(data);
            return true;
        default: return false;
        }
    }

    void finishCreation() override { placeChildren(); }

    // Hands a direct child, or a direct child's label, back to the caller as its new owner; null
    // when neither matches. Nested layouts are not searched.
    std::unique_ptr<Object> releaseChild(Object* child) override {
        for (auto it = children.begin(); it != children.end(); ++it) {
            std::unique_ptr<Object> released;
            if (it->object.get() == child) {
                released = std::move(it->object);
                if (it->label) it->label.reset();
                // Erasing invalidates the iterator, so the return below has to leave the loop
                // before it is advanced.
                children.erase(it);
            } else if (it->label.get() == child) {
                released = std::move(it->label);
                if (auto* gadget = dynamic_cast<Gadget*>(it->object.get())) gadget->labelImage = nullptr;
            }
            if (released) {
                released->owner = nullptr;
                // While the widget stays parented to the container, Qt would delete it with the
                // container although the released object still holds it.
                if (QWidget* view = released->widget()) view->setParent(nullptr);
                return released;
            }
        }
        return nullptr;
    }

    // Visits depth first, each label just before its child, and descends into the child's own
    // children, so a caller at the top reaches gadgets at every depth.
    void forEachChild(const std::function<void(Object*)>& visit) override {
        for (LayoutChild& child : children) {
            if (child.label) visit(child.label.get());
            visit(child.object.get());
            child.object->forEachChild(visit);
        }
    }

    // Must run once per container, because a QWidget accepts only one layout.
    void placeChildren() {
        auto* box = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, container.get());
        const int outer = spaceOuter ? 6 : 0;
        box->setContentsMargins(outer, outer, outer, outer);
        box->setSpacing(6);

        // If every weight along the layout is 0, spare room goes to empty stretches instead: one
        // at the end packs the children at the start, and a second one in front centres a row.
        bool anyChildGrows = false;
        for (const LayoutChild& child : children)
            if ((vertical ? child.weightedHeight : child.weightedWidth) > 0) anyChildGrows = true;
        const bool centreRow = !vertical && horizontalAlignment == LALIGN_CENTER;
        if (!anyChildGrows && centreRow) box->addStretch(1);

        std::vector<QWidget*> placed;
        std::vector<QLabel*> labels;
        for (LayoutChild& child : children) {
            QWidget* view = child.object->widget();
            if (!view) continue;
            QWidget* item = view;
            if (child.label && child.label->widget()) {
                // The label stands at the child's left, and the pair takes the child's place.
                item = new QWidget(container.get());
                auto* pair = new QHBoxLayout(item);
                pair->setContentsMargins(0, 0, 0, 0);
                pair->setSpacing(6);
                // Stretch 0 against 1 gives all extra width to the field and none to the label.
                pair->addWidget(child.label->widget(), 0);
                pair->addWidget(view, 1);
                if (auto* label = qobject_cast<QLabel*>(child.label->widget())) {
                    labels.push_back(label);
                    nameAfterLabel(*child.object, *child.label, *label);
                }
                // The wrapper copies the child's size policy, so adding a label does not change
                // how the child grows or shrinks.
                QSizePolicy policy = item->sizePolicy();
                policy.setHorizontalPolicy(view->sizePolicy().horizontalPolicy());
                policy.setVerticalPolicy(view->sizePolicy().verticalPolicy());
                item->setSizePolicy(policy);
            }
            // In a column, a child of width 0 and height 100 has along 100 and across 0: it shares
            // the height by its weight and keeps its natural width.
            const LONG along = vertical ? child.weightedHeight : child.weightedWidth;
            const LONG across = vertical ? child.weightedWidth : child.weightedHeight;
            QSizePolicy policy = item->sizePolicy();
            if (along == 0) {
                // Weight 0 keeps the child at its natural size along the layout.
                if (vertical)
                    policy.setVerticalPolicy(QSizePolicy::Fixed);
                else
                    policy.setHorizontalPolicy(QSizePolicy::Fixed);
            }
            item->setSizePolicy(policy);
            Qt::Alignment alignment;
            // With an alignment set, Qt gives the item its size hint instead of stretching it
            // across the box.
            if (across == 0) {
                if (vertical)
                    alignment = horizontalAlignment == LALIGN_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
                else
                    alignment = Qt::AlignVCenter;
            }
            // Weights of 70 and 30 become stretch factors 70 and 30; anything above 10000 is cut
            // to 10000.
            box->addWidget(item, static_cast<int>(std::min<LONG>(along, 10000)), alignment);
            placed.push_back(item);
        }
        if (!anyChildGrows) box->addStretch(1);

        // Natural widths of 40, 65 and 50 give all three a minimum of 65. A labelled child is
        // measured together with its label.
        if (evenSize) {
            int widest = 0;
            for (QWidget* item : placed) widest = std::max(widest, item->sizeHint().width());
            for (QWidget* item : placed) item->setMinimumWidth(widest);
        }
        if (vertical && labels.size() > 1) {
            // Labels of one column share a width, so the fields after them line up.
            int widest = 0;
            for (QLabel* label : labels) widest = std::max(widest, label->sizeHint().width());
            for (QLabel* label : labels) label->setMinimumWidth(widest);
        }
    }
};

}  // namespace

// Attributes go in before finishCreation, since the box is built from what they recorded.
std::unique_ptr<Object> newLayoutObject(TagList tags) {
    auto object = std::make_unique<LayoutObject>();
    applyAttributes(*object, tags);
    object->finishCreation();
    return object;
}
