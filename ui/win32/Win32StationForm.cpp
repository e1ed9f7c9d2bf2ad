// Win32StationForm: the controls, their layout, and the events they report.
#include "ui/win32/Win32StationForm.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/win32/WideText.h"

namespace ctflash {

namespace {

const wchar_t* const WindowClass = L"CtflashStation";
const wchar_t* const AreaClass = L"CtflashTileArea";
// WM_TIMER reports this id and WM_DESTROY stops the timer by it, so code that starts the timer has
// to use the same number.
constexpr UINT_PTR TickTimer = 1;
// IDOK and IDCANCEL (1, 2) are what the dialog manager sends for Enter and Escape: no control
// has them.
enum ControlId {
    // The names count up from 100, so IdOperator is 114. Tiles start at 1000, well clear of them,
    // since OnCommand tells controls apart by this number and by nothing else.
    IdStart = 100, IdStop, IdImage, IdJournal, IdGap, IdUnits, IdBays, IdPortName, IdAdd,
    IdRefresh, IdOpen, IdSave, IdUnitLog, IdTiles, IdOperator, IdFirstTile = 1000
};

// Pixels at 96 dots per inch.
constexpr int Margin = 8;
constexpr int SetupWidth = 320;
// Start and Stop stand at 8 and are 28 high, so they end at 36; one margin of 8 more gives 44.
// Change the button height and this has to follow.
constexpr int BodyTop = 44;      // below the header row
// The last row of set-up buttons ends 28 + 352 + 26 = 406 pixels below the box's top, which leaves
// 10 above the frame's lower edge. A new row needs this raised by its own height.
constexpr int SetupHeight = 416;
constexpr int TotalsHeight = 20;
constexpr int ButtonWidth = 90, ButtonHeight = 28;
// The client area it opens with: 16 tiles in 4 columns and 4 rows, on a 1024x768 screen.
constexpr int StartWidth = 1000, StartHeight = 690;
// These are client sizes; WM_GETMINMAXINFO adds the frame. At 700 wide the tiles' area gets 700 -
// 336 - 8 = 356 pixels, room for two columns of the least tile width.
constexpr int MinWidth = 700, MinHeight = 560;
// A tile: at least this big, so that its texts are read whole; wider and taller when there
// is room, up to the most.
constexpr int TileWidth = 150, TileHeight = 140, MostTileWidth = 300, MostTileHeight = 170;
// A tile that takes ids has two rows more (its field, the id bound): as tall as 16 of them
// leave at the size the window opens with, and taller when there is room.
constexpr int IdTileHeight = 148, MostIdTileHeight = 200;
constexpr int TileGap = 6;

// The control is made with no size; Layout gives it its place. For a child window the menu
// argument carries the control id, and 0 marks a control whose commands nobody handles. WM_SETFONT
// lends the font without handing it over, so the font must outlive the control.
HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style,
           DWORD exStyle, int id, HFONT font) {
    HWND child = ::CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                                   0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// A height of 0 keeps the base font's own. A negative one is the character height in pixels: 16
// points at 96 dots per inch are 16 * 96 / 72 = 21.3, hence -21 for the tile's label.
HFONT FontLike(const LOGFONTW& base, LONG height, LONG weight) {
    LOGFONTW font = base;
    if (height) font.lfHeight = height;
    font.lfWeight = weight;
    return ::CreateFontIndirectW(&font);
}

// The extra character is room for the terminating null that GetWindowTextW writes. Its result
// counts the characters without that null, so the resize cuts the null off, and an empty field
// gives an empty string.
std::wstring TextOf(HWND control) {
    std::wstring text(::GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(::GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return text;
}

// FALSE leaves the repainting out: Layout moves many controls and invalidates the whole window
// once at its end.
void Place(HWND control, int x, int y, int width, int height) {
    ::MoveWindow(control, x, y, width, height, FALSE);
}

}  // namespace

// The order matters. The dispatcher needs the window, the layout needs the controls, and the logic
// comes last because FormCreate may call back through StationView into controls that must exist by
// then. Until then logic_ is null, and the message handlers test for that.
Win32StationForm::Win32StationForm(const Catalogue& texts, const run::StationFile* file)
    : texts_(texts) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    // A function's static is initialised once, so a second form in the same process does not try
    // to register the two class names again.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A class takes a system colour in place of a brush as the colour's index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = WindowClass;
        const bool form = ::RegisterClassExW(&wc) != 0;
        WNDCLASSEXW area = wc;
        area.hIcon = nullptr;
        area.lpfnWndProc = AreaProc;
        area.lpszClassName = AreaClass;
        return form && ::RegisterClassExW(&area) != 0;
    }();
    (void)registered;

    // The system's font for dialogs, as every control of the system's own dialogs has.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const LOGFONTW& message = metrics.lfMessageFont;
    font_ = FontLike(message, 0, FW_NORMAL);
    bold_ = FontLike(message, 0, FW_BOLD);
    tileFonts_.label = FontLike(message, -21, FW_BOLD);  // 16 points
    tileFonts_.text = FontLike(message, -12, FW_NORMAL);
    tileFonts_.small = FontLike(message, -11, FW_NORMAL);

    // Clipping the children keeps the window's own background painting off its controls, which
    // would flicker at each resize otherwise.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // AdjustWindowRectEx moves the left and top edges below zero to make room for the frame, so
    // the outer size is right - left and bottom - top, not right and bottom alone.
    RECT frame{0, 0, StartWidth, StartHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    // The last argument, this, reaches WindowProc in WM_NCCREATE. The window's messages are thus
    // handled by the object while this call is still running, before any control exists.
    window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass,
                                Widen(texts_(TextId::StationWindowTitle)).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    dispatcher_.SetWindow(window_);
    BuildControls();
    Layout();
    logic_ = std::make_unique<StationForm>(*this, dispatcher_, texts_);
    logic_->FormCreate(file);
}

Win32StationForm::~Win32StationForm() {
    // The station stops (and its bays end) while the window can still take their events.
    logic_.reset();
    // When the user has closed the window, WM_NCDESTROY has already set window_ to null and there
    // is nothing left to destroy.
    if (window_) ::DestroyWindow(window_);
    // The fonts go after the window, because its controls draw with these handles until they are
    // destroyed.
    for (HFONT font : {font_, bold_, tileFonts_.label, tileFonts_.text, tileFonts_.small})
        ::DeleteObject(font);
}

void Win32StationForm::BuildControls() {
    // Created in tab order: Start and Stop; the set-up top to bottom; the unit log; the tiles.
    // A caption with an access key comes just before the control it names, so that its key
    // gives that control the keyboard.
    const auto text = [this](TextId id) { return Widen(texts_(id)); };
    HWND w = window_;
    // SS_NOPREFIX shows an ampersand in a file name as it is; without it the character would
    // vanish and underline the next one.
    ImageLabel = Child(w, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, bold_);
    // SS_NOTIFY makes a static control take the mouse. Without it the mouse passes through to the
    // window behind, and the tooltip added at the end of this method would not come up.
    ShaLabel = Child(w, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, 0, font_);
    JournalLabel = Child(w, L"STATIC", L"",
                          SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY, 0, 0, font_);
    StartButton = Child(w, L"BUTTON", text(TextId::ButtonStart),
                        BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, IdStart, font_);
    StopButton = Child(w, L"BUTTON", text(TextId::ButtonStop), BS_PUSHBUTTON | WS_TABSTOP, 0,
                       IdStop, font_);

    SetupBox = Child(w, L"BUTTON", text(TextId::CaptionSetup), BS_GROUPBOX, 0, 0, font_);
    // WS_GROUP begins a new group, so the arrow keys do not run from Start and Stop into the
    // set-up's buttons.
    ImageButton = Child(w, L"BUTTON", text(TextId::ButtonImage),
                         BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, IdImage, font_);
    ImagePath = Child(w, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS | SS_NOTIFY,
                       0, 0, font_);
    JournalButton = Child(w, L"BUTTON", text(TextId::ButtonJournal), BS_PUSHBUTTON | WS_TABSTOP,
                           0, IdJournal, font_);
    JournalPath = Child(w, L"STATIC", L"",
                         SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS | SS_NOTIFY, 0, 0, font_);
    GapCaption = Child(w, L"STATIC", text(TextId::CaptionRearmGap), 0, 0, 0, font_);
    GapEdit = Child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IdGap, font_);
    UnitsCaption = Child(w, L"STATIC", text(TextId::CaptionUnits), 0, 0, 0, font_);
    UnitsEdit = Child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IdUnits, font_);
    OperatorCaption = Child(w, L"STATIC", text(TextId::CaptionOperator), 0, 0, 0, font_);
    OperatorEdit = Child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
                         IdOperator, font_);
    BaysCaption = Child(w, L"STATIC", text(TextId::CaptionBays), 0, 0, 0, font_);
    // The label is column 0 because the list's own text editing and its tick boxes both work on
    // the first column. The tick boxes are an extended style, which has to be set by message after
    // the list is made.
    BayList = Child(w, WC_LISTVIEWW, L"",
                    LVS_REPORT | LVS_EDITLABELS | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                        LVS_NOSORTHEADER | WS_TABSTOP,
                    WS_EX_CLIENTEDGE, IdBays, font_);
    ::SendMessageW(BayList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The column structure wants a pointer to writable text, so the words are held in local
    // strings until both columns are inserted; the list keeps its own copy.
    std::wstring label = text(TextId::CaptionBayLabel), port = text(TextId::CaptionBayPort);
    column.pszText = label.data();
    column.cx = 120;
    ::SendMessageW(BayList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = port.data();
    column.cx = 160;
    ::SendMessageW(BayList, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    PortCaption = Child(w, L"STATIC", text(TextId::CaptionTypedPort), 0, 0, 0, font_);
    PortEdit = Child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IdPortName, font_);
    ::SetWindowSubclass(PortEdit, PortEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    AddButton = Child(w, L"BUTTON", text(TextId::ButtonAddPort), BS_PUSHBUTTON | WS_TABSTOP, 0,
                       IdAdd, font_);
    RefreshButton = Child(w, L"BUTTON", text(TextId::ButtonRefreshPorts),
                           BS_PUSHBUTTON | WS_TABSTOP, 0, IdRefresh, font_);
    OpenButton = Child(w, L"BUTTON", text(TextId::ButtonOpenStation), BS_PUSHBUTTON | WS_TABSTOP,
                        0, IdOpen, font_);
    SaveButton = Child(w, L"BUTTON", text(TextId::ButtonSaveStation), BS_PUSHBUTTON | WS_TABSTOP,
                        0, IdSave, font_);

    LogCaption = Child(w, L"STATIC", text(TextId::CaptionUnitLog), WS_GROUP, 0, 0, font_);
    // The limit of 0 sent below stands for the largest the control can hold, in place of its much
    // smaller default, so that a long log has room.
    UnitLog = Child(w, L"EDIT", L"",
                    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE, IdUnitLog, font_);
    ::SendMessageW(UnitLog, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowSubclass(UnitLog, LogProc, 2, reinterpret_cast<DWORD_PTR>(this));

    // The tiles' area: its tiles are in the window's tab order (a control parent), after the
    // unit log; the arrow keys step among them (one group).
    TileArea = ::CreateWindowExW(WS_EX_CONTROLPARENT, AreaClass, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN | WS_GROUP, 0,
                              0, 0, 0, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdTiles)),
                              ::GetModuleHandleW(nullptr), this);
    Totals = Child(w, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_GROUP, 0, 0, bold_);

    // A group box paints its frame and caption only: it fills its own inside, and lies below
    // its members so that it never paints over them.
    ::SetWindowSubclass(SetupBox, GroupBoxProc, 3, 0);
    ::SetWindowLongPtrW(SetupBox, GWL_STYLE,
                        ::GetWindowLongPtrW(SetupBox, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(SetupBox, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The form's window owns the tooltip, so destroying the form destroys it too and the
    // destructor need not name it.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, w,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    // One slot for each of the three controls in the loop below.
    tipTexts_.resize(3);
    for (HWND control : {ShaLabel, ImagePath, JournalPath}) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The first flag says that uId is a window handle and not a number; the second lets the
        // tooltip watch that control's mouse messages itself, so the message loop need not relay
        // them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = w;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void Win32StationForm::Layout() {
    RECT client;
    ::GetClientRect(window_, &client);
    const int width = client.right, height = client.bottom;
    // Going on with a size of zero would squeeze the controls and pull the tiles' scroll position
    // about for a window nobody sees.
    if (width == 0 || height == 0) return;  // minimized: laid out again when restored

    // The header row: the labels share what Start and Stop leave.
    const int stopX = width - Margin - ButtonWidth;
    const int startX = stopX - 6 - ButtonWidth;
    Place(StartButton, startX, 8, ButtonWidth, ButtonHeight);
    Place(StopButton, stopX, 8, ButtonWidth, ButtonHeight);
    // In a window 1000 wide Stop is at 902 and Start at 806, so the labels share 806 - 16 = 790:
    // the image gets 331, the SHA-256 181 and the journal the remaining 278. Giving the last label
    // the remainder loses no pixel to the integer division.
    const int labels = std::max(0, startX - 2 * Margin);
    const int imageWidth = labels * 42 / 100, shaWidth = labels * 23 / 100;
    Place(ImageLabel, Margin, 14, imageWidth - 6, 18);
    Place(ShaLabel, Margin + imageWidth, 14, shaWidth - 6, 18);
    Place(JournalLabel, Margin + imageWidth + shaWidth, 14, labels - imageWidth - shaWidth, 18);

    // The set-up at the left, its rows from the top.
    const int top = BodyTop, x = Margin + 8, inner = SetupWidth - 16;
    // Here x is 16 and inner 304, so the rows end at 320, 8 pixels inside the frame's right edge
    // at 328.
    Place(SetupBox, Margin, top, SetupWidth, SetupHeight);
    Place(ImageButton, x, top + 20, 96, 24);
    Place(ImagePath, x + 102, top + 24, inner - 102, 18);
    Place(JournalButton, x, top + 50, 96, 24);
    Place(JournalPath, x + 102, top + 54, inner - 102, 18);
    Place(GapCaption, x, top + 82, 224, 28);  // two lines where the words need them
    Place(GapEdit, x + 230, top + 84, inner - 230, 22);
    Place(UnitsCaption, x, top + 114, 224, 28);
    Place(UnitsEdit, x + 230, top + 116, inner - 230, 22);
    Place(OperatorCaption, x, top + 148, 90, 16);
    Place(OperatorEdit, x + 92, top + 145, inner - 92, 22);
    const int down = 28;  // the rows below the operator's
    Place(BaysCaption, x, top + down + 148, inner, 16);
    Place(BayList, x, top + down + 166, inner, 150);
    Place(PortCaption, x, top + down + 325, 90, 16);
    Place(PortEdit, x + 92, top + down + 322, 132, 22);
    Place(AddButton, x + 230, top + down + 321, inner - 230, 24);
    // Two gaps of 5 leave (304 - 10) / 3 = 98 for a button. The last one is given what remains, so
    // its right edge stays in line with the rows above if the width stops dividing evenly.
    const int third = (inner - 10) / 3;
    Place(RefreshButton, x, top + down + 352, third, 26);
    Place(OpenButton, x + third + 5, top + down + 352, third, 26);
    Place(SaveButton, x + 2 * (third + 5), top + down + 352, inner - 2 * (third + 5), 26);

    // Below it the unit log, down to the totals line.
    const int totalsTop = height - Margin - TotalsHeight;
    const int logTop = top + SetupHeight + 8;
    Place(LogCaption, Margin, logTop, SetupWidth, 16);
    // At the least height of 560 the totals start at 532 and the log's caption at 468, which
    // leaves 532 - 8 - 468 - 18 = 38. The floor of 40 then applies, and the log ends at 526, still
    // above the totals.
    Place(UnitLog, Margin, logTop + 18, SetupWidth, std::max(40, totalsTop - 8 - logTop - 18));
    Place(Totals, Margin, totalsTop, width - 2 * Margin, TotalsHeight);

    // The tiles take the rest.
    const int areaX = Margin + SetupWidth + Margin;
    ::MoveWindow(TileArea, areaX, top, std::max(0, width - areaX - Margin),
                 std::max(0, totalsTop - 8 - top), TRUE);
    // Moving the area sends it WM_SIZE only when its size changes, so the tiles are laid out here
    // in either case.
    LayoutTiles();
    ::InvalidateRect(window_, nullptr, TRUE);
}

void Win32StationForm::LayoutTiles() {
    // SetScrollInfo below can show or hide the bar, which sends WM_SIZE to the area at once, and
    // HandleArea answers that by calling this method again. The flag turns the inner call away
    // while the outer one is still working with its own sizes.
    if (layingTiles_) return;
    layingTiles_ = true;
    RECT outer;
    ::GetWindowRect(TileArea, &outer);
    // The outer size is used because the client width already lacks a scroll bar that is showing,
    // and whether there should be one is what is being decided.
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const int n = static_cast<int>(TileWindows.size());
    const bool ids = idTiles_;
    const int leastHeight = ids ? IdTileHeight : TileHeight;
    const int mostHeight = ids ? MostIdTileHeight : MostTileHeight;
    int columns = 1, rows = 0, usable = width;
    // Sets usable, columns and rows for a given width and returns the height the rows need with
    // the tiles at their least height. It may run twice, and the last run's values count.
    const auto fit = [&](int across) {
        usable = across;
        // A row of k tiles has k - 1 gaps, so one gap is added to the width before dividing: (656
        // + 6) / 156 gives 4 columns. The upper bound is at least 1 even with no tiles, since
        // std::clamp needs its bounds in order.
        columns = std::clamp((across + TileGap) / (TileWidth + TileGap), 1, std::max(1, n));
        // Rounds up: 10 tiles in 4 columns give 13 / 4 = 3 rows, and no tiles give 0.
        rows = (n + columns - 1) / columns;
        return rows * leastHeight + std::max(0, rows - 1) * TileGap;
    };
    // At the opening size the area is 656 by 610. Sixteen tiles with ids need 4 * 148 + 3 * 6 =
    // 610, which just fits without a bar; one pixel more in the tile or the gap would bring the
    // bar up.
    const bool scrolled = fit(width) > height;
    // The bar takes width from the tiles, which can cost a column and add rows, so the columns are
    // counted again for what is left.
    if (scrolled) fit(width - ::GetSystemMetrics(SM_CXVSCROLL));
    // For 656 pixels and 4 columns this is (656 - 18) / 4 = 159. The cap stops a few tiles from
    // stretching over a wide window; the floor holds even when the area is narrower than one tile.
    const int tileWidth =
        std::min(MostTileWidth, std::max(TileWidth, (usable - (columns - 1) * TileGap) / columns));
    int tileHeight = leastHeight;
    // Spare height is shared among the rows only when they fit: 16 tiles without ids in 610 pixels
    // get (610 - 18) / 4 = 148 each instead of 140. Scrolled tiles keep the least height.
    if (!scrolled && rows > 0)
        tileHeight = std::clamp((height - (rows - 1) * TileGap) / rows, leastHeight, mostHeight);
    areaHeight_ = rows * tileHeight + std::max(0, rows - 1) * TileGap;
    // A taller window or fewer tiles can leave the old position past the end, with blank space
    // below the last row. It is pulled back here, to 0 when everything fits.
    scroll_ = std::clamp(scroll_, 0, std::max(0, areaHeight_ - height));

    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bar.nMin = 0;
    // The range includes its last value, so the bar's furthest position is nMax - nPage + 1 =
    // areaHeight_ - height, the same limit scroll_ has. A range of 0 to 0 hides the bar.
    bar.nMax = scrolled ? areaHeight_ - 1 : 0;
    bar.nPage = scrolled ? static_cast<UINT>(height) : 0;
    bar.nPos = scroll_;
    ::SetScrollInfo(TileArea, SB_VERT, &bar, TRUE);

    if (n > 0) {
        // The moves are collected and carried out together, so the tiles do not shift one by one.
        // DeferWindowPos may return a different handle, or null on failure, after which the batch
        // must be neither continued nor ended; hence the tests of moves.
        HDWP moves = ::BeginDeferWindowPos(n);
        for (int i = 0; i < n && moves; ++i) {
            // Tiles fill row by row: in 4 columns tile 5 stands in column 1 of row 1. Scrolling
            // moves the tile windows themselves, by taking scroll_ off y.
            const int x = i % columns * (tileWidth + TileGap);
            const int y = i / columns * (tileHeight + TileGap) - scroll_;
            moves = ::DeferWindowPos(moves, TileWindows[i], nullptr, x, y, tileWidth, tileHeight,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (moves) ::EndDeferWindowPos(moves);
    }
    layingTiles_ = false;
}

void Win32StationForm::ScrollTilesTo(int position) {
    RECT client;
    ::GetClientRect(TileArea, &client);
    // The client height can be used here because the vertical bar takes width and no height from
    // the area.
    const int most = std::max(0, areaHeight_ - static_cast<int>(client.bottom));
    // Callers pass any position, negative or beyond the end, and rely on this clamp.
    position = std::clamp(position, 0, most);
    if (position == scroll_) return;
    scroll_ = position;
    LayoutTiles();
}

void Win32StationForm::ShowTileInView(std::size_t index) {
    if (index >= TileWindows.size()) return;
    // The screen rectangle is mapped as two points into the area's coordinates, where 0 is the top
    // of what is visible and not of the first row.
    RECT tile, client;
    ::GetWindowRect(TileWindows[index], &tile);
    ::MapWindowPoints(nullptr, TileArea, reinterpret_cast<POINT*>(&tile), 2);
    ::GetClientRect(TileArea, &client);
    // Scrolls no further than needed. A top of -50 moves the tiles down by 50; with scroll_ at
    // 100, a tile ending at 700 in a client area 610 high gives position 190. A tile already in
    // full view moves nothing.
    if (tile.top < 0)
        ScrollTilesTo(scroll_ + tile.top);
    else if (tile.bottom > client.bottom)
        ScrollTilesTo(scroll_ + tile.bottom - client.bottom);
}

// True means that the dialog manager has dealt with the message, and the loop must not translate
// or dispatch it again. Once the window is gone the answer is false.
bool Win32StationForm::PreTranslate(MSG& message) {
    return window_ && ::IsDialogMessageW(window_, &message) != 0;
}

void Win32StationForm::FocusFirst() {
    for (HWND control : {StartButton, StopButton, ImageButton}) {
        if (::IsWindowEnabled(control)) {
            ::SetFocus(control);
            return;
        }
    }
    if (!TileWindows.empty()) ::SetFocus(TileWindows.front());
}

void Win32StationForm::KeepFocus() {
    // A control that is disabled while it has the keyboard leaves it nowhere: the keys would
    // reach no control until a click. Stop or Start takes it then.
    if (::GetActiveWindow() != window_) return;
    HWND focus = ::GetFocus();
    // The form's own window holding the keyboard counts as nowhere too, since it passes plain keys
    // on to no control.
    if (focus && focus != window_ && ::IsWindowEnabled(focus) && ::IsWindowVisible(focus)) return;
    FocusFirst();
}

LRESULT CALLBACK Win32StationForm::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32StationForm*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is stored
    // yet. After WM_NCDESTROY window_ is null and no longer matches. In both cases the default
    // procedure answers.
    auto* self = reinterpret_cast<Win32StationForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->window_ == window) return self->Handle(message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32StationForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case Win32Dispatcher::TaskMessage:
            dispatcher_.Run();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_TIMER:
            if (wParam == TickTimer && logic_) logic_->Tick();
            return 0;
        case WM_SIZE:
            // The first WM_SIZE comes while the window is being created, before BuildControls; the
            // constructor calls Layout itself afterwards.
            if (TileArea) Layout();
            return 0;
        case WM_GETMINMAXINFO: {
            RECT frame{0, 0, MinWidth, MinHeight};
            ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            // The unit log is read-only, not disabled: it reads as a text field.
            if (reinterpret_cast<HWND>(lParam) == UnitLog) {
                ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
                // SetBkColor covers the ground behind the letters and this brush the rest of the
                // field, so the two must agree. A system colour brush belongs to Windows and is
                // not deleted.
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_NEXTDLGCTL: {
            // The dialog manager's move (a caption's access key: to the caption, then on to the
            // control after it), which only a dialog's own procedure would make.
            HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                       : ::GetNextDlgTabItem(window_, ::GetFocus(), wParam != 0);
            // With a nonzero low word in lParam, wParam is the window to go to; otherwise it says
            // whether to step backwards. A control that reports selectable text gets it all
            // selected, as Tab does in a dialog, so typing replaces it.
            if (next) {
                if (::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                    ::SendMessageW(next, EM_SETSEL, 0, -1);
                ::SetFocus(next);
            }
            return 0;
        }
        case WM_ACTIVATE:
            // The keyboard goes back where it was when the window comes back (after a box).
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                if (focus && ::IsChild(window_, focus)) lastFocus_ = focus;
                return 0;
            }
            // The remembered control may have been destroyed or disabled while another window was
            // active, so it is tested before it gets the keyboard.
            if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsWindowEnabled(lastFocus_))
                ::SetFocus(lastFocus_);
            else
                FocusFirst();
            return 0;
        case WM_CLOSE:
            // A false answer from CloseQuery leaves the window open.
            if (!logic_ || logic_->CloseQuery()) ::DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            ::KillTimer(window_, TickTimer);
            ::PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            dispatcher_.WindowGone();
            // The last message a window gets. The handle is kept in a local for the default
            // procedure, because window_ must be null from here on: the destructor, PreTranslate
            // and WindowProc read that as no window.
            HWND gone = window_;
            window_ = nullptr;
            return ::DefWindowProcW(gone, message, wParam, lParam);
        }
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Win32StationForm::OnCommand(int id, int code, HWND) {
    // Controls can send notifications while they are being built and while the window is torn
    // down, when there is no logic to take them.
    if (!logic_) return;
    const bool clicked = code == BN_CLICKED;
    switch (id) {
        case IdStart:
            if (clicked) logic_->StartClick();
            break;
        case IdStop:
            if (clicked) logic_->StopClick();
            break;
        case IdImage:
            if (clicked) logic_->ImageClick();
            break;
        case IdJournal:
            if (clicked) logic_->JournalClick();
            break;
        case IdOpen:
            if (clicked) logic_->OpenClick();
            break;
        case IdSave:
            if (clicked) logic_->SaveClick();
            break;
        case IdAdd:
            if (clicked) AddTypedPort();
            break;
        case IdRefresh:
            if (clicked) logic_->RefreshPorts();
            break;
        case IdGap:
            // EN_CHANGE comes for text the program sets as well as for typing, and filling_ tells
            // the two apart. It comes at each change, so the logic gets half-typed values too.
            if (code == EN_CHANGE && !filling_) logic_->GapEdited(Narrow(TextOf(GapEdit)));
            break;
        case IdUnits:
            if (code == EN_CHANGE && !filling_) logic_->UnitsEdited(Narrow(TextOf(UnitsEdit)));
            break;
        case IdOperator:
            if (code == EN_CHANGE && !filling_) logic_->OperatorEdited(Narrow(TextOf(OperatorEdit)));
            break;
    }
}

LRESULT Win32StationForm::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != BayList || !logic_) return 0;
    switch (header.code) {
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            // The list keeps the tick box's picture number in bits 12 to 15 of the item's state:
            // 0x2000 shifted down by 12 is 2, a ticked row. Changes of selection or focus leave
            // both numbers equal and are dropped below.
            const UINT before = (change.uOldState & LVIS_STATEIMAGEMASK) >> 12;
            const UINT after = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
            // A tick (image 2) or none (1); 0 is a row just made.
            if (filling_ || !(change.uChanged & LVIF_STATE) || before == 0 || before == after ||
                change.iItem < 0)
                return 0;
            logic_->BayTicked(static_cast<std::size_t>(change.iItem), after == 2);
            return 0;
        }
        case LVN_BEGINLABELEDITW:
            return logic_->Setup().editable ? FALSE : TRUE;  // TRUE: no editing
        case LVN_ENDLABELEDITW: {
            const auto& edit = reinterpret_cast<const NMLVDISPINFOW&>(header);
            if (!edit.item.pszText || edit.item.iItem < 0) return FALSE;  // cancelled
            const auto row = static_cast<std::size_t>(edit.item.iItem);
            logic_->BayLabelEdited(row, Narrow(edit.item.pszText));
            // The label as the logic keeps it (trimmed), not as typed.
            const auto& bays = logic_->Setup().bays;
            // The logic has just handled the edit, so the row is checked against its present list
            // before it is read.
            if (row < bays.size()) {
                std::wstring kept = Widen(bays[row].label);
                ListView_SetItemText(BayList, edit.item.iItem, 0, kept.data());
            }
            // FALSE stops the list from storing the typed text, which would overwrite the label
            // just set above.
            return FALSE;
        }
        case LVN_KEYDOWN: {
            // F2 edits the label, as in the system's own lists.
            const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
            if (key.wVKey == VK_F2) {
                const int row = ListView_GetNextItem(BayList, -1, LVNI_FOCUSED);
                if (row >= 0) ListView_EditLabel(BayList, row);
            }
            return 0;
        }
    }
    return 0;
}

// Uses logic_ without testing it; both callers, OnCommand and PortEditProc, have done so.
void Win32StationForm::AddTypedPort() {
    logic_->AddPort(Narrow(TextOf(PortEdit)));
    // Added (or refused as the set-up is locked): the field is ready for the next name.
    if (logic_->Setup().editable) ::SetWindowTextW(PortEdit, L"");
}

void Win32StationForm::TileFocused(std::size_t index) {
    selected_ = index;
    // One pass marks the chosen tile and clears the others, so no earlier mark has to be
    // remembered.
    for (std::size_t i = 0; i < TileWindows.size(); ++i) Win32Tile::Mark(TileWindows[i], i == index);
    ShowTileInView(index);
    if (logic_) logic_->TileSelected(index);
}

LRESULT CALLBACK Win32StationForm::AreaProc(HWND area, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(area, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32StationForm*>(::GetWindowLongPtrW(area, GWLP_USERDATA));
    // TileArea is set only when CreateWindowExW returns, so the messages sent during creation go
    // to the default procedure and no layout runs before there is an area to measure.
    if (self && self->TileArea == area) return self->HandleArea(message, wParam, lParam);
    return ::DefWindowProcW(area, message, wParam, lParam);
}

LRESULT Win32StationForm::HandleArea(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_VSCROLL: {
            RECT client;
            ::GetClientRect(TileArea, &client);
            const int page = client.bottom;
            SCROLLINFO bar{};
            bar.cbSize = sizeof bar;
            // WM_VSCROLL carries the thumb's position in 16 bits only; the tracked position read
            // here is the full 32-bit one.
            bar.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(TileArea, SB_VERT, &bar);
            switch (LOWORD(wParam)) {
                case SB_LINEUP: ScrollTilesTo(scroll_ - 30); break;
                case SB_LINEDOWN: ScrollTilesTo(scroll_ + 30); break;
                case SB_PAGEUP: ScrollTilesTo(scroll_ - page); break;
                case SB_PAGEDOWN: ScrollTilesTo(scroll_ + page); break;
                case SB_TOP: ScrollTilesTo(0); break;
                // The whole height lies past the last valid position; ScrollTilesTo brings it back
                // to the end.
                case SB_BOTTOM: ScrollTilesTo(areaHeight_); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: ScrollTilesTo(bar.nTrackPos); break;
            }
            return 0;
        }
        case WM_MOUSEWHEEL:
            // One notch is 120, so the tiles move 120 * 60 / 120 = 60 pixels, upwards in the list
            // for a positive turn. Multiplying first keeps the small steps of a fine wheel: 30
            // gives 15, where dividing first would give 0.
            ScrollTilesTo(scroll_ - GET_WHEEL_DELTA_WPARAM(wParam) * 60 / WHEEL_DELTA);
            return 0;
        // Comes from Layout's move and also from the bar appearing or going; in the second case
        // layingTiles_ makes the call return at once.
        case WM_SIZE:
            LayoutTiles();
            return 0;
        case WM_NCDESTROY: {
            HWND gone = TileArea;
            TileArea = nullptr;
            return ::DefWindowProcW(gone, message, wParam, lParam);
        }
    }
    return ::DefWindowProcW(TileArea, message, wParam, lParam);
}

LRESULT CALLBACK Win32StationForm::PortEditProc(HWND edit, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32StationForm*>(data);
    // The dialog manager asks this before it handles a key. Claiming Enter here makes it pass the
    // key to the field; otherwise it would turn it into IDOK and the next test would not see it.
    if (message == WM_GETDLGCODE && wParam == VK_RETURN)
        return DLGC_WANTALLKEYS | ::DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        // Enter adds the typed port, as Add does.
        if (self->logic_) self->AddTypedPort();
        return 0;
    }
    // The message loop makes this character from the same key press, and a single-line field
    // answers it with a beep.
    if (message == WM_CHAR && wParam == L'\r') return 0;  // no beep
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK Win32StationForm::GroupBoxProc(HWND group, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_ERASEBKGND) {
        RECT r;
        ::GetClientRect(group, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, ::GetSysColorBrush(COLOR_BTNFACE));
        // A nonzero answer says the background is done, so nothing erases it a second time.
        return 1;
    }
    // Invalidating with TRUE widens the repaint to the whole box and asks for an erase, which
    // arrives as the WM_ERASEBKGND above when the default procedure begins to paint. It has to
    // come before that call: afterwards it would ask for another WM_PAINT without end.
    if (message == WM_PAINT) {
        // Erase first (a group box leaves its inside to whoever is below it), then the frame.
        ::InvalidateRect(group, nullptr, TRUE);
    }
    return ::DefSubclassProc(group, message, wParam, lParam);
}

LRESULT CALLBACK Win32StationForm::LogProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        // Tab moves on to the next control, as everywhere else in the window.
        return ::DefSubclassProc(edit, message, wParam, lParam) & ~DLGC_WANTTAB;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace ctflash
