// Chooser label nodes: an Exec node whose name is a copy of the label text.
#include <cstring>
#include <memory>

#include "platform/toolkit/toolkit_object.h"

namespace {

struct ChooserNode : Node {
    std::unique_ptr<char[]> text;
};

}  // namespace

Node* AllocChooserNode(std::initializer_list<TagItem> tags) {
    auto node = std::make_unique<ChooserNode>();
    const char* text = reinterpret_cast<const char*>(tagData(tags, CNA_Text, 0));
    if (!text) text = "";
    const size_t length = std::strlen(text);
    node->text = std::make_unique<char[]>(length + 1);
    std::memcpy(node->text.get(), text, length + 1);
    node->ln_Name = node->text.get();
    return node.release();
}

void FreeChooserNode(Node* node) { delete static_cast<ChooserNode*>(node); }
