// Exec's library calls, dispatched by library name to the libraries the platform has.
#include "platform/exec/library.h"

#include <cstring>
#include <vector>

#include "platform/exec/library_ops.h"

namespace {

// Routes each library call to the table of functions registered under that library's name. Opening
// looks the table up by the name asked for, while the later calls find it again through lib_Name
// in the base, so that name must equal the registered one. The registry is created on first use,
// so static initializers in other files can register in any order.
std::vector<const LibraryOps*>& registeredLibraries() {
    static std::vector<const LibraryOps*> libraries;
    return libraries;
}

const LibraryOps* findLibrary(CONST_STRPTR name) {
    if (!name) return nullptr;
    for (const LibraryOps* library : registeredLibraries()) {
        if (std::strcmp(library->name, name) == 0) return library;
    }
    return nullptr;
}

}  // namespace

void registerLibrary(const LibraryOps& ops) {
    // The first registration of a name wins; a later one is ignored.
    if (!findLibrary(ops.name)) registeredLibraries().push_back(&ops);
}

Library* OpenLibrary(CONST_STRPTR name, ULONG version) {
    const LibraryOps* library = findLibrary(name);
    return library ? library->open(version) : nullptr;
}

void CloseLibrary(Library* library) {
    if (!library) return;
    if (const LibraryOps* ops = findLibrary(library->lib_Name)) ops->close(library);
}

Interface* GetInterface(Library* library, CONST_STRPTR name, ULONG version, const TagItem* tags) {
    if (!library || !name) return nullptr;
    const LibraryOps* ops = findLibrary(library->lib_Name);
    return ops ? ops->getInterface(library, name, version) : nullptr;
}

void DropInterface(Interface* interface) {
    if (!interface || !interface->Data_LibBase) return;
    if (const LibraryOps* ops = findLibrary(interface->Data_LibBase->lib_Name)) ops->dropInterface(interface);
}

Interface* handOutMainInterface(Library* base, Interface& interface, CONST_STRPTR name, ULONG version) {
    // Version 0 or 1 is served, 2 is refused.
    if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
    interface.Data_LibBase = base;
    interface.Data_Name = "main";
    interface.Data_Version = 1;
    ++interface.Data_RefCount;
    return &interface;
}

void takeBackMainInterface(Interface& interface, Interface* dropped) {
    // The check for zero keeps the unsigned count from wrapping round.
    if (dropped == &interface && interface.Data_RefCount > 0) --interface.Data_RefCount;
}
