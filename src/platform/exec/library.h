// Exec's shared libraries and their interfaces: OpenLibrary, GetInterface, DropInterface, CloseLibrary.
#pragma once

#include "platform/exec/exec.h"

struct Library {
    CONST_STRPTR lib_Name = nullptr;
    UWORD lib_Version = 0;
    UWORD lib_OpenCnt = 0;
};

// The base of every interface a library hands out; a library's own interface record extends it.
struct Interface {
    Library* Data_LibBase = nullptr;
    CONST_STRPTR Data_Name = nullptr;
    ULONG Data_Version = 0;
    ULONG Data_RefCount = 0;
};

// Opens a library by name with at least the given version; null when there is none.
Library* OpenLibrary(CONST_STRPTR name, ULONG version);
// Closes a library opened by OpenLibrary; null is allowed.
void CloseLibrary(Library* library);
// Obtains the named interface of at least the given version; null when the library has none.
Interface* GetInterface(Library* library, CONST_STRPTR name, ULONG version, const TagItem* tags);
// Releases an interface obtained by GetInterface; null is allowed.
void DropInterface(Interface* interface);
