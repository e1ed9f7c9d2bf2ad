#pragma once
// Every text a user reads, by name. Each language file (text/lang/CODE.txt) gives one line
// per name: `Name = text`, where {1}, {2}... stand for what the program fills in.
//
// The list is kept in one place so that the catalogue, its test and the code agree.
#define CTFLASH_TEXT_IDS(X)                                                                  \
    /* free text: a file name, an OS message; the same in every language (no file line) */  \
    X(Verbatim)                                                                              \
    /* the log of the upload */                                                              \
    X(LogSwitchOn) X(LogStartSending) X(LogCrcRetry) X(LogRefused) X(LogAborted)             \
    X(LogDataSent) X(LogLineCut) X(LogFlashTimeout) X(LogUploadDone) X(ReceiverLine)        \
    X(FlashCodeLine)                                                                         \
    /* the log of the capture */                                                             \
    X(LogCaptureStart) X(LogReceiving) X(LogReadError) X(LogCaptureAborted)                  \
    X(LogWriteCommand) X(LogPlayingFlash) X(LogCaptureDone)                                  \
    /* a job that failed: its last log line, and what failed */                              \
    X(ErrorLine) X(CauseAndNote)                                                             \
    X(FailListFailed) X(FailPortNotOpen) X(FailPortGone) X(FailTimedOut)                     \
    X(ImageIsFolder) X(ImageCannotOpen) X(ImageCannotRead) X(ImageCannotReadLength)          \
    X(ImageTooLarge) X(ImageEndedEarly) X(ImageShorterThanHeader) X(ImageSizeDisagrees)      \
    X(CaptureCannotCreate) X(CaptureCannotWrite) X(CaptureCannotFinish) X(CaptureCannotSync) \
    X(CaptureCannotPutInPlace) X(CaptureNameIsFolder)                                        \
    X(CaptureNoteNothing) X(CaptureNoteNotInPlace) X(CaptureNoteIncomplete)                  \
    /* the journal of units */                                                               \
    X(JournalUnknownKind) X(JournalCannotOpen) X(JournalCannotWrite)                         \
    /* the station file (station FILE.toml) */                                               \
    X(StationCannotRead) X(StationSyntax) X(StationUnknownKey) X(StationNeedsText)           \
    X(StationNeedsNumber) X(StationNeedsWholeNumber) X(StationNeedsBays) X(StationEmptyText) \
    X(StationBadSha256) X(StationBadRearmGap) X(StationBadUnits) X(StationBadLang)           \
    X(StationBayNoPort) X(StationSamePort) X(StationSameLabel) X(StationNoImage)             \
    X(StationHashMismatch) X(StationNeedsTrueOrFalse) X(StationCannotWrite) X(StationBadValue) \
    /* the OS's reasons, where the common ones are worded here */                            \
    X(ErrNoSuchFile) X(ErrAccessDenied) X(ErrDiskFull) X(ErrIsFolder) X(ErrReadOnly)         \
    /* why a port did not open */                                                            \
    X(OpenNoSuchDevice) X(OpenNoSuchDeviceAt) X(OpenBusy) X(OpenPermissionDenied)            \
    X(OpenPermissionJoinGroup) X(OpenPermissionRootOnly) X(OpenPermissionCheck)              \
    X(OpenPermissionOnlyUser) X(OpenNotSerial) X(OpenUnsupportedBaud)                        \
    X(OpenRefusedSettings) X(OpenUnknownScheme) X(OpenUnknownSchemeNone)                     \
    /* a driver's low-latency mode */                                                        \
    X(LowLatencyOn) X(LowLatencyWasOn) X(LowLatencyAvailable) X(LowLatencyOnAlready)         \
    X(LowLatencyNotOffered) X(LowLatencyNotOnSystem) X(LowLatencyCannotAsk)                  \
    X(LowLatencyRefused) X(LowLatencyNotAsked) X(LowLatencyNotTried)                         \
    /* the port list that could not be read (the error box) */                               \
    X(ListFailedBox)                                                                         \
    /* the window */                                                                         \
    X(CaptionPortBox) X(CaptionActionBox) X(CaptionStatus) X(ButtonRead) X(ButtonWrite)      \
    X(ButtonAbort) X(StatusNotYet) X(StatusOpen) X(StatusNoName) X(StatusDidNotOpen)         \
    X(StatusGone) X(AskSendAnyway) X(AnswerYes) X(AnswerNo) X(DialogOpenTitle)               \
    X(DialogSaveTitle) X(FilterImages) X(FilterAll)                                          \
    /* a network port that did not open */                                                   \
    X(NetConnectionRefused) X(NetNoAnswer) X(NetHostUnreachable) X(NetUnknownHost)           \
    X(NetCannotConnect) X(NetBusyClosedAtOnce) X(NetBusySaid) X(NetClosedSaid)               \
    X(NetNoSerialSide) X(NetNoComPortOption) X(NetNoTelnetAnswer) X(NetCannotAskSettings)   \
    X(NetClosedWhileSetting) X(NetSettingsNotConfirmed) X(NetLineSetOtherwise)               \
    X(NetNameNotNetwork) X(NetNameForm) X(NetNameFormIpv6) X(NetNameFormHost)                \
    X(NetNamePortNumber) X(LowLatencyNotNetwork)                                             \
    /* the console: what failed around an exchange, and what to do */                        \
    X(CliNoPortFound) X(CliNoPortList) X(PortOpenFailed) X(AdviceCheckName)                  \
    X(AdviceCloseHolder) X(UploadAbortedBeforeTransfer) X(UploadAbortedAfterBlock)           \
    X(UploadAbortedInFlashWatch) X(UploadRefusedEnd) X(UploadFlashTimeoutEnd)                \
    X(ImageRefused) X(ImageSentAnyway) X(CaptureNotCompleted) X(CaptureAbortedEnd)           \
    X(CaptureAbortedAfterImage) X(CaptureStopped) X(CaptureNoFileNamed)                      \
    /* the console's `info` */                                                               \
    X(InfoSize) X(InfoStatedLength) X(InfoNoStatedLength) X(InfoAgrees) X(InfoDisagrees)     \
    /* the console's progress bar */                                                         \
    X(ProgressBytes) X(ProgressKiB) X(ProgressMiB) X(ProgressRate) X(ProgressTimeLeft)       \
    /* the console on several ports, and --port any */                                       \
    X(ResultCompleted) X(ResultAborted) X(ResultRefused) X(ResultFlashTimeout)               \
    X(ResultGone) X(ResultBusy) X(ResultNotOpened) X(ResultFailed) X(SummaryPort)            \
    X(SummaryResult) X(SummaryBytes) X(SummaryTime) X(SummarySeconds) X(SummaryTotal)        \
    X(PhaseWaiting) X(PhaseFlashing) X(AnyWaiting) X(AnySkipped) X(AnyNoList) X(AnyNoPort)   \
    X(AnyAborted) X(AnyAllGone) X(AnyFound) X(ImageChanged) X(SnapshotNoTempFolder)          \
    X(SnapshotCannotCopy)                                                                    \
    /* the station's board, and what a run says about its journal */                         \
    X(StationImageChanged) X(BoardWaiting) X(BoardLastUnit) X(BoardMissing) X(BoardPass)     \
    X(BoardFail) X(BoardCounts) X(BoardTotals) X(JournalNotRecorded) X(BoardUnitEnd)         \
    X(StationImageRefused)                                                                   \
    X(JournalNothingMore)                                                                    \
    /* the station window */                                                                 \
    X(StationWindowTitle) X(ButtonStart) X(ButtonStop) X(ButtonImage) X(ButtonJournal)       \
    X(ButtonOpenStation) X(ButtonSaveStation) X(ButtonAddPort) X(ButtonRefreshPorts)         \
    X(CaptionSetup) X(CaptionSetupLocked) X(CaptionRearmGap) X(CaptionUnits) X(CaptionBays)  \
    X(CaptionTypedPort) X(CaptionBayLabel) X(CaptionBayPort) X(CaptionUnitLog)               \
    X(HeaderNoImage) X(HeaderImage) X(HeaderSha) X(HeaderJournal) X(HeaderNoJournal)         \
    X(TileIdle) X(TileStopped) X(TileSending) X(TileLastUnit) X(TileCounts)                  \
    X(StationTotalsLine) X(StationYield) X(StationStopAsk) X(StationNoBays) X(StationBadGap) \
    X(StationBadUnitsTyped) X(StationBayNoLabel) X(StationLabelTwice) X(StationFileFilter)   \
    X(JournalFileFilter) X(DesktopStationName) X(DesktopStationComment)                      \
    /* who and what a unit's record names */                                                 \
    X(UnitIdNotText) X(UnitIdTooLong) X(OperatorNotText) X(OperatorTooLong)                  \
    /* a station's ids: bound to its units, scanned or typed */                              \
    X(UnitIdPatternBad) X(UnitIdNoMatch) X(UnitIdModeWords) X(UnitIdBound)                   \
    X(UnitIdRefused) X(UnitIdBoundElsewhere) X(UnitIdFlashing) X(UnitIdPassedBefore)         \
    X(UnitIdConfirmed) X(UnitIdNoBay) X(UnitIdWithout) X(UnitIdNothingToConfirm)             \
    X(BoardScanUnit) X(BoardBoundId) X(BoardIdThenNext) X(BoardNoId) X(BoardNextScan) X(ScanAgainToConfirm)      \
    X(ScanBaySelected) X(ButtonFlashAgain) X(CaptionUnitId) X(CaptionOperator)              \
    /* the console's usage errors */                                                         \
    X(UsageNoCommand) X(UsageUnknownCommand) X(UsageHelpTakesOne) X(UsageVersionNoArguments) \
    X(UsagePortsArguments) X(UsagePortNeedsName) X(UsageUnknownOption) X(UsageTwoImages)     \
    X(UsageEmptyImage) X(UsageNeedsImage) X(UsagePortTwice) X(UsageAnyTwice)                 \
    X(UsageAnyWriteOnly) X(UsageReadOnePort) X(UsageLangNeedsCode) X(UsageUnknownLanguage)   \
    X(UsageStationNeedsPorts) X(UsageAnyStation) X(UsageBadValue) X(UsageValueUnits)         \
    X(UsageValueSeconds) X(UsageOptionNeedsValue) X(UsageOptionTwice) X(UsageUnitIdOnePort)  \
    X(UsageValueTime) X(UsageEmptyFile) X(UsageJournalNeedsFile)                             \
    /* the day's figures from journals (ctflash-cli journal) */                              \
    X(JournalCannotRead) X(JournalNotAJournal) X(JournalLineSkipped) X(JournalRecordCut)     \
    X(JournalQuoteOutOfPlace) X(JournalFieldCount) X(JournalNotJson) X(JournalNotObject)     \
    X(JournalBadTime) X(JournalNoResult) X(FiguresNoUnits) X(FiguresTotals)                  \
    X(FiguresRate) X(FiguresNoRate) X(FiguresPercent) X(FiguresBay) X(FiguresUnits)          \
    X(FiguresPassed) X(FiguresFailed) X(FiguresYield) X(FiguresResult) X(FiguresMeaning)     \
    X(FiguresOperator) X(FiguresNoOperator) X(FiguresRepeated) X(FiguresNoRepeated)          \
    X(FiguresUnitId) X(FiguresTimes) X(FiguresLastStart) X(FiguresLastResult)

namespace ctflash {

enum class TextId {
#define CTFLASH_TEXT_ID_ENUM(name) name,
    CTFLASH_TEXT_IDS(CTFLASH_TEXT_ID_ENUM)
#undef CTFLASH_TEXT_ID_ENUM
    Count
};

inline constexpr const char* TextIdNames[] = {
#define CTFLASH_TEXT_ID_NAME(name) #name,
    CTFLASH_TEXT_IDS(CTFLASH_TEXT_ID_NAME)
#undef CTFLASH_TEXT_ID_NAME
};

}  // namespace ctflash
