// What a library of the platform offers to Exec's library calls: open, close, hand out and take back interfaces.
#pragma once

#include "platform/exec/library.h"

struct LibraryOps {
    CONST_STRPTR name;
    Library* (*open)(ULONG version);                           // null when it cannot be opened
    void (*close)(Library* library);
    Interface* (*getInterface)(Library* library, CONST_STRPTR name, ULONG version);
    void (*dropInterface)(Interface* interface);
};

// Makes a library known to OpenLibrary by its name; each library registers itself when it starts.
// The ops must live as long as the program.
void registerLibrary(const LibraryOps& ops);

// The getInterface of a library with one "main" interface of version 1 (after the library's own
// checks): counts the reference and hands out interface, or null when another name or a newer
// version is asked for.
Interface* handOutMainInterface(Library* base, Interface& interface, CONST_STRPTR name, ULONG version);
// The matching dropInterface: takes back one reference when dropped is that interface.
void takeBackMainInterface(Interface& interface, Interface* dropped);
