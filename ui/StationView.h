#pragma once
// The station window as its logic (StationForm) sees it: what changes, never how. Each face
// (Qt, Win32) implements it on its own toolkit; every call comes on the UI thread.
//
// What a face must implement:
// - the header: the image's name and size, its SHA-256 shortened with the whole as a tooltip,
//   the journal's name; Start and Stop, each enabled as told;
// - the set-up: the image's and the journal's paths (each with its button), the re-arm gap and
//   the units as editable text, the bays as a list of rows (a tick, an editable label, the
//   port), a text field for any port's name with Add, Refresh, Open and Save; all of it
//   read-only when SetupView::editable is false;
// - the tiles: one a bay, in as many columns as the width allows, each drawn from its
//   TileView in the colour of its state (ColourOf), focusable, its accessible name and
//   description (Qt) or window text (Win32) those of the TileView;
// - the totals line, and the selected tile's unit log;
// - modal boxes: open / save dialogs, a Yes/No question with No the default, the error box;
// - a tick every second while SetTicking(true), which it reports as Tick.
// What a face reports: every click and edit below, a tile selected (click, or focus by Tab),
// a close request (CloseQuery decides), and it calls FormCreate once its controls exist.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/GaugeState.h"

namespace ctflash {

// What a bay is doing.
enum class TileState {
    Idle,         // the station is not running yet
    Waiting,      // waiting for a receiver
    WaitingForId, // the receiver asks; it is answered once its unit's id is given
    Sending,      // the image's blocks go out
    Flashing,     // the receiver writes its flash
    Passed,       // the last unit passed (and may still talk: power it off)
    Failed,       // the last unit failed
    PortMissing,  // the port is gone or does not open; tried again
    Stopped,      // the station has ended
};

struct TileColour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const TileColour&) const = default;
};

// One colour a state, the same on every face, light enough for black text. Never the only
// signal: the tile's words say the state too.
TileColour ColourOf(TileState state);

struct TileView {
    std::string label;  // drawn large
    std::string port;   // drawn small
    TileState state = TileState::Idle;
    std::string words;  // what the bay is doing, in words
    GaugeState gauge;
    std::string counts;    // passed and failed so far
    std::string lastUnit;  // the last unit's time; empty before the first
    // With a station that binds ids: the tile's id field, its bound id and the last word on
    // it, and a "Flash again" button while an id that passed before waits for confirmation.
    bool takesIds = false;
    std::string boundId;    // "id SN123" / "no id", in words
    std::string idNote;     // the last scan's outcome; may be empty
    bool confirmAsked = false;
    bool nextScan = false;  // an id given without a bay goes here

    // What a screen reader reads for the tile: its label and what it does; then the rest.
    std::string AccessibleName() const;
    std::string AccessibleDescription() const;
};

struct StationHeaderView {
    std::string image;        // name and size, or "no image chosen"
    std::string sha256Short;  // the first 12 hex digits; empty without an image
    std::string sha256;       // all 64, for the tooltip
    std::string journal;      // its name, or "no journal"
};

struct SetupBayView {
    bool ticked = false;
    std::string label;
    std::string port;
    std::string description;  // the port's, where the listing knows one
};

struct SetupView {
    std::string image;     // the path
    std::string journal;   // the path; empty: none
    std::string rearmGap;  // seconds, as text
    std::string units;     // empty: until stopped
    std::vector<SetupBayView> bays;
    std::string operatorName;  // who flashes; recorded with each unit
    bool editable = true;  // false while the station runs, and when it is locked
    bool locked = false;
};

class StationView {
public:
    virtual ~StationView() = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void ShowHeader(const StationHeaderView& header) = 0;
    // The whole set-up; the gap's and units' texts are not sent back as edits.
    virtual void ShowSetup(const SetupView& setup) = 0;
    // Every tile anew (their number changed).
    virtual void ShowTiles(const std::vector<TileView>& tiles) = 0;
    // One tile changed.
    virtual void ShowTile(std::size_t index, const TileView& tile) = 0;
    virtual void ShowTotals(const std::string& totals) = 0;
    // The selected tile's unit log, whole; then its new lines one by one.
    virtual void ShowUnitLog(const std::vector<std::string>& lines) = 0;
    virtual void AppendUnitLog(const std::string& line) = 0;
    virtual void EnableStartStop(bool start, bool stop) = 0;

    // Modal dialogs opening at `last`; nullopt when cancelled.
    virtual std::optional<std::string> ChooseImage(const std::string& last) = 0;
    virtual std::optional<std::string> ChooseJournal(const std::string& last) = 0;  // save
    virtual std::optional<std::string> ChooseStationToOpen(const std::string& last) = 0;
    virtual std::optional<std::string> ChooseStationToSave(const std::string& last) = 0;
    // Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    virtual void ShowError(const std::string& message) = 0;

    // A tick every second while on; the face calls StationForm::Tick.
    virtual void SetTicking(bool on) = 0;
    // Moves the keyboard to the tile's id field: its bay has begun to wait for an id. A face
    // leaves the keyboard where it is while another tile's id field holds typed text.
    virtual void FocusUnitId(std::size_t index) = 0;
    // Closes the window as the user's close would (CloseQuery then says yes).
    virtual void CloseWindow() = 0;
};

}  // namespace ctflash
