// The Exec services the program calls, emulated on POSIX with their platform names: the basic
// types, tag lists, lists and the signals of the one task.
#pragma once

#include <cstdint>
#include <type_traits>

using BYTE = int8_t;
using UBYTE = uint8_t;
using WORD = int16_t;
using UWORD = uint16_t;
using LONG = int32_t;
using ULONG = uint32_t;
using QUAD = int64_t;    // the 64-bit DOS calls count file sizes and offsets in these
using UQUAD = uint64_t;
using BOOL = int32_t;
using APTR = void*;
using CONST_APTR = const void*;
using STRPTR = char*;
using CONST_STRPTR = const char*;

// ---- Tag lists -------------------------------------------------------------------------------

using Tag = ULONG;
constexpr Tag TAG_DONE = 0;
constexpr Tag TAG_END = 0;
constexpr Tag TAG_USER = 1u << 31;

// One {tag, data} pair; data holds an integer or a pointer, so it is pointer-sized here.
struct TagItem {
    Tag ti_Tag = TAG_DONE;
    uintptr_t ti_Data = 0;

    constexpr TagItem() = default;
    template <class T>
    constexpr TagItem(Tag tag, T data) : ti_Tag(tag), ti_Data(toTagData(data)) {}

    template <class T>
    static constexpr uintptr_t toTagData(T data) {
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(data);
        else
            return static_cast<uintptr_t>(static_cast<intptr_t>(data));
    }
};

// ---- Exec lists ------------------------------------------------------------------------------

struct Node {
    Node* ln_Succ = nullptr;
    Node* ln_Pred = nullptr;
    UBYTE ln_Type = 0;
    BYTE ln_Pri = 0;
    char* ln_Name = nullptr;
};

// A list header: lh_Head and lh_TailPred point at the header's own tail node when it is empty.
struct List {
    Node* lh_Head = nullptr;
    Node* lh_Tail = nullptr;
    Node* lh_TailPred = nullptr;
    UBYTE lh_Type = 0;
    UBYTE l_pad = 0;
};

// Makes the header an empty list; it cannot fail.
void NewList(List* list);
// Appends a node that is on no list; it cannot fail.
void AddTail(List* list, Node* node);
// Unlinks a node from the list it is on; it cannot fail.
void Remove(Node* node);
// Unlinks and returns the first node; null when the list is empty.
Node* RemHead(List* list);
// True when the list holds no node; it cannot fail.
inline bool IsListEmpty(const List* list) { return list->lh_TailPred == reinterpret_cast<const Node*>(list); }

// ---- Signals ---------------------------------------------------------------------------------

constexpr BYTE SIGF_NONE = -1;
// The break signal that Ctrl-C in the starting shell raises in the task.
constexpr ULONG SIGBREAKF_CTRL_C = 1u << 12;

// Allocates a free signal bit of 16..31 (-1: any); its number, or -1 when none is free.
BYTE AllocSignal(BYTE signalNumber);
// Returns a signal bit of AllocSignal; numbers that were not allocated are ignored.
void FreeSignal(BYTE signalNumber);
// Raises signals of the one task; it cannot fail.
void Signal(ULONG signalMask);
// Sets the signals in mask to the values in newSignals; returns the signals as they were.
ULONG SetSignal(ULONG newSignals, ULONG mask);
// Sleeps until a signal in mask is raised, keeping the windows drawn; returns and clears those
// signals of mask that are raised (0 at once for an empty mask).
ULONG Wait(ULONG signalMask);
// From now on the host's interrupt, terminate and hang-up requests (SIGINT, SIGTERM, SIGHUP) raise SIGBREAKF_CTRL_C
// instead of ending the process, for a program that stops cleanly on it; it cannot fail.
void CatchBreakSignals();
