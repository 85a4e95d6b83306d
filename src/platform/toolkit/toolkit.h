// The window toolkit and graphics services the program calls (window, layout, button, chooser,
// list browser, fuel gauge, string, getfile and label classes), emulated on Qt 6 Widgets.
#pragma once

#include <initializer_list>

#include "platform/dos/dos.h"

struct Object;    // a toolkit object: a window object, a gadget or an image
struct RastPort;  // a drawing surface
struct ColorMap;  // a screen's pens
struct TextFont;  // an opened font

struct ViewPort {
    struct ColorMap* ColorMap = nullptr;
};
struct Screen {
    struct ViewPort ViewPort;
};
// An open window; the toolkit owns it.
struct Window {
    struct Screen* WScreen = nullptr;
    struct RastPort* RPort = nullptr;
};

// ---- Classes, objects and attributes ---------------------------------------------------------

enum ToolkitClass {
    WINDOW_CLASS,
    LAYOUT_CLASS,
    BUTTON_CLASS,
    CHOOSER_CLASS,
    LISTBROWSER_CLASS,
    FUELGAUGE_CLASS,
    STRING_CLASS,
    GETFILE_CLASS,
    LABEL_CLASS,
};

// Creates an object from a {tag, data} list; null on failure. A window object owns its layout,
// a layout its children (LAYOUT_AddChild / LAYOUT_AddImage / CHILD_Label), from creation on.
Object* NewObject(ToolkitClass cls, std::initializer_list<TagItem> tags);
// Frees an object and all it owns; an open window is closed first. Null is allowed.
void DisposeObject(Object* object);
// Sets attributes of an object (WA_BusyPointer of a window object); the count of attributes applied.
ULONG SetAttrs(Object* object, std::initializer_list<TagItem> tags);
// Sets attributes of a gadget and redraws it at once in window (which may be null).
ULONG SetGadgetAttrs(Object* gadget, Window* window, void* requester, std::initializer_list<TagItem> tags);
// Reads one attribute into storage; 0 when the object does not know it.
ULONG GetAttr(ULONG attribute, Object* object, uintptr_t* storage);

// Methods (IDoMethod). WM_OPEN returns the open Window* (null on failure), WM_HANDLEINPUT takes a
// UWORD* for the message code and returns the next message (WMHI_LASTMSG when none is left),
// WM_ACTIVATEGADGET takes the gadget, GFILE_REQUEST takes the Window* to open the requester over
// and returns true when a drawer was chosen.
uintptr_t IDoMethod(Object* object, ULONG method, uintptr_t argument = 0);

constexpr ULONG WM_OPEN = 0x570001;
constexpr ULONG WM_CLOSE = 0x570002;
constexpr ULONG WM_HANDLEINPUT = 0x570003;
constexpr ULONG WM_ACTIVATEGADGET = 0x570004;
constexpr ULONG GFILE_REQUEST = 0x570005;

inline Window* RA_OpenWindow(Object* window) { return reinterpret_cast<Window*>(IDoMethod(window, WM_OPEN)); }
inline void RA_CloseWindow(Object* window) { IDoMethod(window, WM_CLOSE); }
inline ULONG RA_HandleInput(Object* window, UWORD* code) {
    return static_cast<ULONG>(IDoMethod(window, WM_HANDLEINPUT, reinterpret_cast<uintptr_t>(code)));
}

// WM_HANDLEINPUT results: the message class in the high 16 bits, its detail in the low 16 bits.
constexpr ULONG WMHI_LASTMSG = 0;
constexpr ULONG WMHI_CLASSMASK = 0xffff0000;
constexpr ULONG WMHI_GADGETMASK = 0x0000ffff;
constexpr ULONG WMHI_CLOSEWINDOW = 1u << 16;
constexpr ULONG WMHI_GADGETUP = 2u << 16;
constexpr ULONG WMHI_ACTIVE = 3u << 16;
constexpr ULONG WMHI_INACTIVE = 4u << 16;
constexpr ULONG WMHI_NEWSIZE = 5u << 16;
constexpr ULONG WMHI_RAWKEY = 6u << 16;
constexpr ULONG WMHI_MOUSEBUTTONS = 7u << 16;
constexpr ULONG WMHI_MENUPICK = 8u << 16;  // the low 16 bits: the picked item's nm_UserData

// WMHI_RAWKEY codes of the keys a window reports when no gadget took them.
constexpr UWORD RAWKEY_ENTER = 0x43;  // Enter on the numeric keypad
constexpr UWORD RAWKEY_RETURN = 0x44;
constexpr UWORD RAWKEY_ESC = 0x45;

// A hook: the window calls h_Entry(hook, window object, message) for the messages it forwards.
struct Hook;
using HookFunction = ULONG (*)(Hook* hook, Object* object, void* message);
struct Hook {
    HookFunction h_Entry = nullptr;
    void* h_Data = nullptr;
};

// The message a window hook receives.
constexpr ULONG IDCMP_EXTENDEDMOUSE = 0x04000000;
constexpr UWORD IMSGCODE_INTUIWHEELDATA = 1u << 15;
struct IntuiWheelData {
    UWORD Version = 1;
    UWORD Reserved = 0;
    WORD WheelX = 0;
    WORD WheelY = 0;  // below 0: turned up (away from the user); above 0: down
};
struct IntuiMessage {
    ULONG Class = 0;
    UWORD Code = 0;
    void* IAddress = nullptr;  // IntuiWheelData* for IDCMP_EXTENDEDMOUSE with IMSGCODE_INTUIWHEELDATA
};

// Attribute tags; every value but the documented list positions is the toolkit's own.
enum : Tag {
    // window.class (also OpenWindowTags)
    WA_Left = TAG_USER + 0x100,
    WA_Top,
    WA_Width,
    WA_Height,
    WA_Title,
    WA_Activate,
    WA_CloseGadget,
    WA_DepthGadget,
    WA_DragBar,
    WA_SizeGadget,
    WA_SizeBBottom,
    WA_BusyPointer,
    WA_IDCMP,
    WINDOW_Position,   // WPOS_CENTERSCREEN
    WINDOW_Layout,     // the window's top layout (owned)
    WINDOW_SigMask,    // get: the window's signal bit mask
    WINDOW_IDCMPHook,  // Hook*
    WINDOW_IDCMPHookBits,
    WINDOW_Window,  // get: the open Window*, or null
    WINDOW_NewMenu,     // const NewMenu* ended by NM_END: the window's menu strip (copied)
    WINDOW_RefWindow,   // Window*: the window belongs to that one, kept above it
    WINDOW_LockWindow,  // true: the window takes no input at all (dropped, not queued), busy pointer

    // layout.gadget
    LAYOUT_Orientation = TAG_USER + 0x200,
    LAYOUT_AddChild,  // Object*, owned from now on
    LAYOUT_AddImage,  // Object*, owned from now on
    LAYOUT_EvenSize,
    LAYOUT_HorizAlignment,
    LAYOUT_SpaceOuter,
    CHILD_Label,           // a label image for the child added last (owned)
    CHILD_WeightedWidth,   // for the child added last; 0 = keep its minimum width
    CHILD_WeightedHeight,  // for the child added last; 0 = keep its minimum height

    // every gadget
    GA_ID = TAG_USER + 0x300,
    GA_RelVerify,
    GA_Disabled,
    GA_Text,
    GA_ReadOnly,
    GA_Underscore,  // the shortcut marker character ('_' unless set; 0 = none): "_Open" is Alt+O
    GA_HintInfo,    // CONST_STRPTR: the help bubble shown while the pointer rests on the gadget (copied)
    GA_AccessibleName,  // CONST_STRPTR: what assistive technology calls a gadget without a text of its own (copied)

    // button.gadget
    BUTTON_Justification = TAG_USER + 0x400,  // BCJ_LEFT, BCJ_CENTER
    BUTTON_BevelStyle,

    // chooser.gadget
    CHOOSER_PopUp = TAG_USER + 0x500,
    CHOOSER_AutoFit,
    CHOOSER_Labels,    // List* of chooser nodes, not owned
    CHOOSER_Selected,  // index of the selected label

    // listbrowser.gadget
    LISTBROWSER_Labels = TAG_USER + 0x600,  // List* of list-browser nodes, not owned; null detaches
    LISTBROWSER_Hierarchical,
    LISTBROWSER_ShowSelected,
    LISTBROWSER_SelectedNode,  // get: the selected Node*, or null
    LISTBROWSER_Position,      // LBP_LINEUP, LBP_LINEDOWN
    LISTBROWSER_RelEvent,      // get: what the release just taken was, LBRE_NORMAL or LBRE_DOUBLECLICK
    LISTBROWSER_MakeVisible,   // Node*: opens the branches above the row and scrolls it into view

    // fuelgauge.gadget
    FUELGAUGE_Min = TAG_USER + 0x700,
    FUELGAUGE_Max,
    FUELGAUGE_Level,

    // string.gadget
    STRINGA_TextVal = TAG_USER + 0x800,  // get/set: the text (the gadget keeps its own copy)
    STRINGA_MaxChars,
    STRINGA_Placeholder,  // CONST_STRPTR: grey text shown while the field is empty (copied)

    // getfile.gadget
    GETFILE_TitleText = TAG_USER + 0x900,
    GETFILE_DrawersOnly,
    GETFILE_Drawer,  // get/set: the drawer shown
    GETFILE_FullFile,  // get/set: the file shown, for a gadget that asks for a file (not DrawersOnly)

    // label.image
    LABEL_Text = TAG_USER + 0xA00,  // with '_' before the letter that moves the keyboard to the labelled gadget

    // chooser nodes
    CNA_Text = TAG_USER + 0xB00,

    // list-browser nodes
    LBNA_Generation = TAG_USER + 0xC00,  // depth, 1 for the top level
    LBNA_Flags,
    LBNA_UserData,
    LBNA_Column,
    LBNCA_Text,
    LBNCA_CopyText,
    LBNCA_FGPen,
    LBNCA_Glyph,     // GLYPH_*: a small status mark drawn before the text in the row's pen
    LBNCA_HintInfo,  // the row's help bubble, also read out after its text; copied as LBNCA_CopyText says

    // ObtainBestPen
    OBP_Precision = TAG_USER + 0xD00,
};

constexpr LONG LAYOUT_ORIENT_HORIZ = 0;
constexpr LONG LAYOUT_ORIENT_VERT = 1;
constexpr LONG LALIGN_LEFT = 0;
constexpr LONG LALIGN_CENTER = 1;
constexpr LONG WPOS_CENTERSCREEN = 1;
constexpr LONG BCJ_LEFT = 0;
constexpr LONG BCJ_CENTER = 1;
constexpr LONG BVS_BUTTON = 0;
constexpr LONG BVS_NONE = 1;
constexpr LONG BVS_STATUS = 14;  // the recessed frame of a read-only text line

constexpr ULONG LBP_LINEUP = 1;
constexpr ULONG LBP_LINEDOWN = 2;

// A single click (or a selection moved with the keys), and a double-click or Return on a row.
constexpr ULONG LBRE_NORMAL = 1;
constexpr ULONG LBRE_DOUBLECLICK = 2;

// The shapes of LBNCA_Glyph: each tells itself apart from the others without its colour.
constexpr ULONG GLYPH_NONE = 0;
constexpr ULONG GLYPH_CHECK = 1;   // a tick
constexpr ULONG GLYPH_CYCLE = 2;   // a circular arrow
constexpr ULONG GLYPH_PLUS = 3;    // a plus
constexpr ULONG GLYPH_CROSS = 4;   // a diagonal cross

constexpr ULONG LBFLG_HASCHILDREN = 1u << 0;
constexpr ULONG LBFLG_SHOWCHILDREN = 1u << 1;
constexpr ULONG LBFLG_CUSTOMPENS = 1u << 2;

constexpr LONG PRECISION_EXACT = -1;

// ---- Menus ----------------------------------------------------------------------------------

// One entry of a menu strip description: titles, each followed by its items (and an item by its
// sub-items), ended by an entry of type NM_END.
struct NewMenu {
    UBYTE nm_Type;               // NM_TITLE, NM_ITEM, NM_SUB or NM_END
    CONST_STRPTR nm_Label;       // the text, '_' before its mnemonic letter; NM_BARLABEL for a separator line
    CONST_STRPTR nm_CommKey;     // the shortcut as key text ("Ctrl+Q", "F5"); null for none
    UWORD nm_Flags;              // NM_ITEMDISABLED (NM_MENUDISABLED on a title), NM_COMMKEYSHOWN
    LONG nm_MutualExclude;       // not used
    APTR nm_UserData;            // its low 16 bits come with WMHI_MENUPICK
};

constexpr UBYTE NM_END = 0;
constexpr UBYTE NM_TITLE = 1;
constexpr UBYTE NM_ITEM = 2;
constexpr UBYTE NM_SUB = 3;
// The label of a separator line; it counts as an item when items are numbered.
inline const CONST_STRPTR NM_BARLABEL = reinterpret_cast<CONST_STRPTR>(~uintptr_t(0));
constexpr UWORD NM_ITEMDISABLED = 0x0010;
constexpr UWORD NM_MENUDISABLED = 0x0010;
// The item only shows nm_CommKey: the window takes that key itself (Escape as WMHI_RAWKEY).
constexpr UWORD NM_COMMKEYSHOWN = 0x0100;

// A menu number: menu (title) in bits 0-4, item in bits 5-10, sub-item in bits 11-15, each
// counted from 0 within its parent, separators included. NOITEM names the whole menu, NOSUB an
// item without sub-items.
constexpr UWORD NOMENU = 0x1f;
constexpr UWORD NOITEM = 0x3f;
constexpr UWORD NOSUB = 0x1f;
constexpr UWORD FULLMENUNUM(UWORD menu, UWORD item, UWORD sub) {
    return static_cast<UWORD>(((sub & 0x1f) << 11) | ((item & 0x3f) << 5) | (menu & 0x1f));
}
// F10 opens the strip's first menu, and Alt with a title's mnemonic letter opens that menu.
// Enables or disables a menu item (or a whole menu) of a window's menu strip; numbers that name
// nothing are ignored.
void OnMenu(Window* window, UWORD menuNumber);
void OffMenu(Window* window, UWORD menuNumber);

// ---- Chooser and list-browser nodes ----------------------------------------------------------

// A chooser label node (CNA_Text is copied); null on failure.
Node* AllocChooserNode(std::initializer_list<TagItem> tags);
// Frees a chooser label node that is on no list; null is allowed.
void FreeChooserNode(Node* node);

// A list-browser row with the given number of columns (1 here); LBNCA_Text is copied when
// LBNCA_CopyText is true. Null on failure.
Node* AllocListBrowserNode(UWORD columns, std::initializer_list<TagItem> tags);
// Frees a row (null is allowed); a gadget showing it detaches its list and forgets the row.
void FreeListBrowserNode(Node* node);
// Sets row attributes (LBNCA_FGPen, LBNA_Flags ...); a list attached to a gadget is redrawn.
void SetListBrowserNodeAttrs(Node* node, std::initializer_list<TagItem> tags);
// Reads row attributes; each tag's data is a pointer to the storage (uintptr_t*).
void GetListBrowserNodeAttrs(Node* node, std::initializer_list<TagItem> tags);
// Opens or closes every branch of a list of rows.
void ShowAllListBrowserChildren(List* list);
void HideAllListBrowserChildren(List* list);

// ---- Requesters ------------------------------------------------------------------------------

struct EasyStruct {
    ULONG es_StructSize = sizeof(EasyStruct);
    ULONG es_Flags = 0;
    CONST_STRPTR es_Title = nullptr;
    CONST_STRPTR es_TextFormat = nullptr;    // shown as it is; '\n' breaks lines
    CONST_STRPTR es_GadgetFormat = nullptr;  // "OK|*Abort": one button per choice; Return presses the
                                             // one marked '*', else the first; Escape the last
};
// A modal requester over window: 1 for the first gadget, 2 ... for the next, 0 for the last.
LONG EasyRequest(Window* window, const EasyStruct* easy, ULONG* idcmp = nullptr);

// ---- Pens, windows and drawing ---------------------------------------------------------------

// A pen of the exact colour (components left-justified in 32 bits, 0x77 as 0x77000000); -1 when
// the screen has none to give.
LONG ObtainBestPen(ColorMap* colorMap, ULONG red, ULONG green, ULONG blue, std::initializer_list<TagItem> tags);
// Gives back one use of an obtained pen; fixed pens and pens not held are ignored.
void ReleasePen(ColorMap* colorMap, ULONG pen);

// A plain window on the default screen (WA_Left, WA_Top, WA_Width, WA_Height); null on failure.
Window* OpenWindowTags(std::initializer_list<TagItem> tags);
// Closes a window of OpenWindowTags and frees its raster port; any other window is ignored.
void CloseWindow(Window* window);

struct TextAttr {
    CONST_STRPTR ta_Name = nullptr;  // "Family Name.font"
    UWORD ta_YSize = 0;              // pixel height
    UBYTE ta_Style = 0;
    UBYTE ta_Flags = 0;
};
struct Rectangle {
    WORD MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
struct TextExtent {
    UWORD te_Width = 0;
    UWORD te_Height = 0;
    struct Rectangle te_Extent;
};

constexpr ULONG JAM1 = 0;
constexpr UBYTE FS_NORMAL = 0;

// Opens an installed font of that family at that pixel height; null when the family is missing.
TextFont* OpenDiskFont(const TextAttr* attr);
// Frees a font of OpenDiskFont; null is allowed.
void CloseFont(TextFont* font);
// The drawing calls below cannot fail; a null raster port is ignored.
// Makes font the one Text draws and TextExtent measures with (null: the default font).
void SetFont(RastPort* rp, TextFont* font);
// Fills the whole raster port with the pen's colour.
void SetRast(RastPort* rp, ULONG pen);
// Chooses the pen Text draws with.
void SetAPen(RastPort* rp, ULONG pen);
// Chooses the drawing mode (JAM1: glyphs only).
void SetDrMd(RastPort* rp, ULONG mode);
// Moves the pen position to x and the baseline y.
void Move(RastPort* rp, WORD x, WORD y);
// Draws count bytes of text at the pen position (the baseline) and moves the pen past it.
void Text(RastPort* rp, CONST_STRPTR text, ULONG count);
// The function shares the record's name, as the platform has it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
// Measures count bytes of text in the current font: advance width, font height and ink box.
void TextExtent(RastPort* rp, CONST_STRPTR text, ULONG count, struct TextExtent* extent);
#pragma GCC diagnostic pop
