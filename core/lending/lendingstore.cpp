#include "core/lending/lendingstore.h"

#include "base/globals.h"
#include "base/keepaside.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

LendingState Lending;

namespace {

LendingClock currentClock = nullptr;
// The open store holds changes the file does not have yet.
bool unsaved = false;

// Lend dialog list: don't remind, today, tomorrow, day after tomorrow (3, the
// end of that day), in 5 days, in a week, in two weeks.
constexpr int32_t lendChoiceDays[] = {0, 0, 1, 3, 5, 7, 14};
// Reminder window list: tomorrow, day after tomorrow, 5 days, a week, two
// weeks, don't remind.
constexpr int32_t reminderChoiceDays[] = {1, 3, 5, 7, 14, -1};

constexpr double millisecondsPerDay = 86400000.0;

// "hh:nn:ss" of a date-time's time of day; garbage times read as midnight.
std::string timeOfDayText(double dateTime)
{
    int64_t ms = 0;
    if (std::isfinite(dateTime)) {
        const double fraction = dateTime - std::floor(dateTime);
        ms = std::llround(fraction * millisecondsPerDay);
        if (ms < 0 || ms >= 86400000)
            ms = 0;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
    return buf;
}

// At most count characters (UTF-8 code points) of text.
std::string firstChars(std::string_view text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// The last path component of a logical path.
std::string_view lastComponent(std::string_view path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

KvsVariant readItem(TkvsObject& store, int32_t object, int32_t index)
{
    KvsVariant v;
    int32_t item = 0;
    if (kvs_oGetLinkJ(&store.DB, object, index, &item) == KVS_OK && item > 0)
        kvs_vGet(&store.DB, item, &v, 0);
    return v;
}

LendingEntry readEntry(TkvsObject& store, int32_t object)
{
    LendingEntry e;
    e.Disk = variantToText(readItem(store, object, BS_ITEM_DISK), "");
    e.Name = variantToText(readItem(store, object, BS_ITEM_NAME), "");
    e.Time1 = variantToDateTime(readItem(store, object, BS_ITEM_TIME1), 0.0);
    e.Time2 = variantToDateTime(readItem(store, object, BS_ITEM_TIME2), 0.0);
    e.Remind = variantToBool(readItem(store, object, BS_ITEM_REMIND), false);
    return e;
}

void writeItem(TkvsObject& store, int32_t object, int32_t index, const KvsVariant& value)
{
    int32_t item = -1;
    if (kvs_oItemCreate(&store.DB, object, index, &item) == KVS_OK && item > 0)
        kvs_vSet(&store.DB, &item, value, -1);
}

struct Layout
{
    int32_t mask = -1;
    int32_t history = -1;
    int32_t borrowers = -1;
};

void addEntry(TkvsObject& store, const Layout& layout, const LendingEntry& e)
{
    int32_t object = -1;
    if (store.CreateObject(layout.mask, object, 0) != KVS_OK) {
        LogArgs({"[ERROR] Borrow: entry not created, code", store.LastResult});
        return;
    }
    store.Item(object).AddTo(layout.borrowers);
    writeItem(store, object, BS_ITEM_DISK, textVariant(e.Disk));
    writeItem(store, object, BS_ITEM_NAME, textVariant(e.Name));
    writeItem(store, object, BS_ITEM_TIME1, dateTimeVariant(e.Time1));
    writeItem(store, object, BS_ITEM_TIME2, dateTimeVariant(e.Time2));
    writeItem(store, object, BS_ITEM_REMIND, boolVariant(e.Remind));
}

// The current layout in an empty store: version, mask, "History",
// "Borrowers", CheckTime = now, Check = true.
Layout makeLayout(TkvsObject& store, double now)
{
    Layout layout;
    kvs_dsWriteInt32(&store.DB, BS_PATH_ID, LendingFormatVersion, 1, 4);
    layout.mask =
        store.CreateObjectMask(BS_MASK, TValueList{"Disk", "Name", "Time1", "Time2", "Remind"}, 1);
    kvs_dsWriteInt32(&store.DB, BS_PATH_ID, LendingFormatVersion, 1, 4);
    kvs_dsCreateDir(&store.DB, 1, "History", &layout.history, 4);
    kvs_dsCreateDir(&store.DB, 1, "Borrowers", &layout.borrowers, 4);
    store.System->CreateValueAt("\\Bsystem", "CheckTime", dateTimeVariant(now));
    store.System->CreateValueAt("\\Bsystem", "Check", boolVariant(true));
    return layout;
}

void adoptLayout(const Layout& layout)
{
    Lending.MaskId = layout.mask;
    Lending.HistoryId = layout.history;
    Lending.BorrowersId = layout.borrowers;
}

// Reads the state of a store of the current format; false when it lacks the
// mask or one of its two lists, i.e. is no lending store.
bool readCurrentFormat(TkvsObject& store, double now)
{
    Layout layout;
    layout.mask = kvs_omFind(&store.DB, BS_MASK);
    layout.history = kvsq_d2GetR(&store.DB, BS_PATH_HISTORY);
    layout.borrowers = kvsq_d2GetR(&store.DB, BS_PATH_BORROWERS);
    const auto isDir = [&](int32_t id) {
        return id > 1 && id < store.DB.NodeCount && store.DB.NodeKinds != nullptr &&
               store.DB.NodeKinds[id] == KVS_KIND_DIR;
    };
    if (layout.mask < 1 || !isDir(layout.history) || !isDir(layout.borrowers))
        return false;
    adoptLayout(layout);
    Lending.CheckTime =
        variantToDateTime(store.System->ReadValue(BS_PATH_CHECKTIME, dateTimeVariant(now)), now);
    Lending.Check = variantToBool(store.System->ReadValue(BS_PATH_CHECK, boolVariant(true)), true);
    const int32_t count = kvs_tlCount(&store.DB, layout.borrowers);
    for (int32_t i = 0; i < count; ++i) {
        const LendingEntry e = readEntry(store, kvs_tlGet(&store.DB, layout.borrowers, i));
        if (e.Remind && e.Time2 <= now)
            Lending.Due = true;
    }
    return true;
}

// An old lending file holds only directories and values: disks are text
// values at their paths. Objects or masks mean some other store.
bool looksLikeOldFormat(const TkvsObject& store)
{
    if (store.DB.NodeKinds == nullptr)
        return true;
    for (int32_t id = 0; id < store.DB.NodeCount; ++id) {
        const int32_t kind = store.DB.NodeKinds[id];
        if (kind == KVS_KIND_OBJECT || kind == KVS_KIND_MASK)
            return false;
    }
    return true;
}

// A store of the current layout holding one entry per lent disk of the old one.
std::unique_ptr<TkvsObject> convertOldFormat(TkvsObject& old, double now)
{
    auto store = std::make_unique<TkvsObject>();
    const Layout layout = makeLayout(*store, now);
    const int32_t count = old.DB.NodeKinds != nullptr ? old.DB.NodeCount : 0;
    for (int32_t id = 0; id < count; ++id) {
        const int32_t kind = old.DB.NodeKinds[id];
        // Directories and objects are the only kinds with bit 0 or bit 3 set.
        if (kind == KVS_KIND_FREE || (kind & 9) != 0)
            continue;
        std::string path;
        if (kvs_ds1Search(&old.DB, id, &path, 0, 1) != KVS_OK || path.empty())
            continue;
        path.erase(0, 1);
        path = LogicalPath(path);
        if (path.size() > 3)
            path = CollapseSeparators(path, 3, SepBoth);
        // The version value of the settings folder is no lent disk.
        if (path.empty() || kodal::text::equalsNoCase(path.substr(0, 8), "Bsystem\\"))
            continue;
        std::string name;
        kvsq_dsReadString(&old.DB, path, "null", 1, 4, &name);
        if (name == "null")
            continue;
        addEntry(*store, layout, LendingEntry{path, name, now, now, false});
    }
    kvs_dsWriteV(&store->DB, BS_PATH_REMINDCOUNT, intVariant(0), 1, 4);
    return store;
}

// Keeps an unreadable lending file beside the new one under a dated name, so
// no lending record is silently lost; tells the user.
void keepDamagedFile(std::string_view why)
{
    LogLine("[ERROR] StartBS: the lending file cannot be read (" + std::string(why) + ")");
    int error = 0;
    const std::string aside = KeepDamagedFileAside(LendingFile, error);
    std::string text = "The lending file \"" + LendingFile +
                       "\" is damaged and could not be read. Kodal starts a new, empty list of "
                       "lent disks.";
    if (!aside.empty()) {
        LogLine("[INFO] StartBS: damaged lending file kept as " + aside);
        text += "\nThe damaged file was kept as \"" + aside + "\".";
    } else {
        LogLine("[ERROR] StartBS: cannot keep the damaged lending file aside: " +
                systemErrorText(error));
    }
    ui().message(text, "Kodal", UiIcon::Warning);
}

void createNewBase(double now)
{
    LogLine("StartBS. CreateNewBase");
    Lending.Store = std::make_unique<TkvsObject>();
    adoptLayout(makeLayout(*Lending.Store, now));
    Lending.CheckTime = now;
    Lending.Check = true;
}

void finishStart()
{
    BSSave();
    LogLine("StartBS. End.");
}

// One run of StartBS. A converted old file is read again by a second run, as
// at any start; mayConvert stops a file that still reads as old from looping.
void startRun(bool mayConvert)
{
    LogLine("StartBS");
    const double now = LendingNow();
    Lending.Store = std::make_unique<TkvsObject>();
    Lending.MaskId = Lending.HistoryId = Lending.BorrowersId = -1;
    Lending.Due = false;
    unsaved = true;

    bool opened = false;
    if (!ClearMode && pathExists(LendingFile)) {
        TkvsObject& store = *Lending.Store;
        const int32_t loaded = store.LoadFromFile(LendingFile, 3);
        if (loaded != KVS_OK) {
            keepDamagedFile("store code " + std::to_string(loaded));
        } else if (kvsq_dsReadInt32(&store.DB, "Bsystem\\id", 1, 1, 4) >= LendingFormatVersion) {
            opened = readCurrentFormat(store, now);
            if (!opened)
                keepDamagedFile("no lending list in it");
        } else if (!mayConvert || !looksLikeOldFormat(store)) {
            keepDamagedFile("not a lending file");
        } else {
            LogLine("StartBS. Old format detected");
            std::unique_ptr<TkvsObject> converted = convertOldFormat(store, now);
            if (converted->SaveToFile(LendingFile, 2) == KVS_OK) {
                converted.reset();
                LogLine("StartBS. Convert to new BStype success");
                startRun(false);
                finishStart();
                return;
            }
            // The old file stays as it was; go on with the converted list.
            LogArgs({"[ERROR] StartBS: converted lending file not written, code",
                     converted->LastResult});
            Lending.Store = std::move(converted);
            opened = readCurrentFormat(*Lending.Store, now);
        }
    }
    if (!opened)
        createNewBase(now);
    finishStart();
}

// Visits every entry of "\Borrowers" in list order: visit (index, object,
// entry) returns false to stop.
template <typename Visit>
void forEachEntry(Visit visit)
{
    if (!Lending.Store)
        return;
    TkvsObject& store = *Lending.Store;
    const int32_t count = kvs_tlCount(&store.DB, Lending.BorrowersId);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t object = kvs_tlGet(&store.DB, Lending.BorrowersId, i);
        if (!visit(i, object, readEntry(store, object)))
            return;
    }
}

bool keysByLastName()
{
    return variantToBool(BSReadValue(BS_PATH_BSTYPE, boolVariant(false)), false);
}

std::string keyOf(std::string_view disk, bool byLastName)
{
    return std::string(byLastName ? lastComponent(disk) : disk);
}

// Visits the objects whose disk key is that of disk (only the Disk item is
// read for the others): visit (index, object) returns false to stop.
template <typename Visit>
void forEachEntryOf(std::string_view disk, Visit visit)
{
    if (!Lending.Store)
        return;
    TkvsObject& store = *Lending.Store;
    const bool byLastName = keysByLastName();
    const std::string key = keyOf(disk, byLastName);
    const int32_t count = kvs_tlCount(&store.DB, Lending.BorrowersId);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t object = kvs_tlGet(&store.DB, Lending.BorrowersId, i);
        const std::string stored = variantToText(readItem(store, object, BS_ITEM_DISK), "");
        if (keyOf(stored, byLastName) == key && !visit(i, object))
            return;
    }
}

void borrowGet(LendingEntry& current)
{
    bool found = false;
    forEachEntryOf(current.Disk, [&](int32_t, int32_t object) {
        current = readEntry(*Lending.Store, object);
        found = true;
        return false;
    });
    if (!found)
        current.Name = std::string(BorrowNotFound);
}

void borrowDelete(const LendingEntry& current)
{
    TkvsObject& store = *Lending.Store;
    std::vector<std::pair<int32_t, int32_t>> doomed; // list index, object
    forEachEntryOf(current.Disk, [&](int32_t index, int32_t object) {
        doomed.emplace_back(index, object);
        return true;
    });
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        if (it->second > 1)
            kvs_DeleteEx(&store.DB, it->second, 2);
        kvs_tlDelete(&store.DB, Lending.BorrowersId, it->first);
    }
    kvs_tlRemoveNulls(&store.DB, Lending.BorrowersId);
}

} // namespace

// ---- Time -------------------------------------------------------------------------

void SetLendingClock(LendingClock clock)
{
    currentClock = clock;
}

double LendingNow()
{
    return currentClock != nullptr ? currentClock() : NowDateTime();
}

double DayOffsetDate(int32_t days)
{
    const double dayLength = (millisecondsPerDay - 1.0) / millisecondsPerDay;
    return std::floor(LendingNow()) + days * dayLength;
}

int32_t LendChoiceDays(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(std::size(lendChoiceDays)))
        return 0;
    return lendChoiceDays[index];
}

int32_t ReminderChoiceDays(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(std::size(reminderChoiceDays)))
        return -1;
    return reminderChoiceDays[index];
}

// ---- Operations -------------------------------------------------------------------

void StartBS()
{
    startRun(true);
    setAfterLoadAllHandler(&Check_for_bad);
}

void EndBS()
{
    // A change no later write carried (the settings dialog's BStype).
    if (unsaved && !ExitAfterException)
        BSSave();
    if (afterLoadAllHandler() == &Check_for_bad)
        setAfterLoadAllHandler(nullptr);
    Lending.Store.reset();
    unsaved = false;
    Lending.MaskId = Lending.HistoryId = Lending.BorrowersId = -1;
    Lending.Due = false;
    Lending.BorrowersRequest = false;
}

bool BSSave()
{
    if (!Lending.Store)
        return false;
    const int32_t r = Lending.Store->SaveToFile(LendingFile, 2);
    if (r != KVS_OK) {
        std::string reason;
        kvs_dbLastErrorText(&Lending.Store->DB, &reason);
        LogArgs({"[ERROR] Lending file not written, code", r, reason});
        return false;
    }
    unsaved = false;
    return true;
}

void Borrow(int32_t operation)
{
    LendingEntry& current = Lending.Current;
    LogLine("Borrow " + std::to_string(operation) + "|" + current.Disk + "|" + "|" +
            timeOfDayText(current.Time1) + "|" + timeOfDayText(current.Time2) + "|" +
            (current.Remind ? "1" : "0"));
    if (!Lending.Store) {
        if (operation == BORROW_GET)
            current.Name = std::string(BorrowNotFound);
        return;
    }
    switch (operation) {
    case BORROW_GET:
        borrowGet(current);
        break;
    case BORROW_ADD:
        addEntry(*Lending.Store, Layout{Lending.MaskId, Lending.HistoryId, Lending.BorrowersId},
                 current);
        break;
    case BORROW_DELETE:
        borrowDelete(current);
        break;
    default:
        break;
    }
    // A look-up changes nothing: it only writes what others left unwritten
    // (the settings dialog's BStype), so building the tree does not rewrite
    // the file once per image.
    if (operation != BORROW_GET || unsaved)
        BSSave();
}

void LendDisk(int32_t choiceIndex, std::string_view name)
{
    LendingEntry& current = Lending.Current;
    Borrow(BORROW_DELETE);
    const bool listed =
        choiceIndex >= 0 && choiceIndex < static_cast<int32_t>(std::size(lendChoiceDays));
    current.Time2 = DayOffsetDate(LendChoiceDays(choiceIndex));
    current.Name =
        (name.empty() || name == BorrowNotFound) ? std::string(BorrowNoName) : std::string(name);
    current.Time1 = LendingNow();
    current.Remind = listed && choiceIndex != 0;
    Borrow(BORROW_ADD);
    BSWriteValue(BS_PATH_REMINDCOUNT, intVariant(listed ? choiceIndex : -1));
    const double checkTime =
        variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, dateTimeVariant(0.0)), 0.0);
    if (current.Time2 < checkTime)
        BSWriteValue(BS_PATH_CHECKTIME, dateTimeVariant(current.Time2));
    AddHistoryName(current.Name);
    BSSave();
}

void Do_remind(int32_t days)
{
    LogLine("Do_remind");
    BSWriteValue(BS_PATH_CHECKTIME, dateTimeVariant(DayOffsetDate(days)));
    BSWriteValue(BS_PATH_CHECK, boolVariant(days != -1));
    BSSave();
}

namespace {

// Whether disk (a lending key: a path below the Images folder without
// ".fsi.kvs") names an image file there. A key with an empty, "." or ".." part,
// a "/" or a NUL names none, so a hostile key never looks outside the Images
// folder.
bool imageFileExists(const std::string& disk)
{
    if (disk.find('\0') != std::string::npos)
        return false;
    std::vector<std::string> parts;
    SplitText(disk, "\\", parts, false, false);
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
            return false;
    struct stat st
    {
    };
    const std::string file = ImagesFolder + "/" + NativePath(disk) + std::string(FSI_EXTENSION);
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void Check_for_bad()
{
    LogLine("Check_for_bad");
    if (!Lending.Store)
        return;
    std::vector<std::string> loaded;
    const std::string prefix = ImagesFolder + "/";
    for (const VirtualPanel& slot : Slots) {
        if (!slot.Loaded)
            continue;
        const std::string file = CollapseSeparators(slot.ImageFile, 1, SepBoth);
        if (file.size() < prefix.size() + FSI_EXTENSION.size() ||
            file.compare(0, prefix.size(), prefix) != 0)
            continue;
        loaded.push_back(LogicalPath(
            file.substr(prefix.size(), file.size() - prefix.size() - FSI_EXTENSION.size())));
    }
    // Every entry once; removal goes by disk key, like returning the disk. An
    // image that found no slot is still there: only a vanished file drops its
    // entry.
    std::vector<std::string> stale;
    forEachEntry([&](int32_t, int32_t, const LendingEntry& e) {
        const bool keep = e.Name != BorrowNotFound &&
                          (std::find(loaded.begin(), loaded.end(), e.Disk) != loaded.end() ||
                           imageFileExists(e.Disk));
        if (!keep)
            stale.push_back(e.Disk);
        return true;
    });
    for (const std::string& disk : stale) {
        Lending.Current.Disk = disk;
        Borrow(BORROW_DELETE);
    }
}

bool BS_showquick()
{
    return Lending.Due && Lending.Check && LendingNow() > Lending.CheckTime;
}

void AddHistoryName(std::string_view name)
{
    if (!Lending.Store || name.empty())
        return;
    for (const std::string& known : HistoryNames()) {
        if (known == name)
            return;
    }
    TkvsObject& store = *Lending.Store;
    // Value names match without regard to case: a name known in another case
    // is overwritten in place and keeps its place in the list.
    if (store.System->CreateValue(Lending.HistoryId, firstChars(name, 255), textVariant(name)) !=
        KVS_OK)
        return;
    const int32_t id = store.System->LastId;
    int32_t index = -1;
    if (kvs_tlIndexOf(&store.DB, Lending.HistoryId, id, &index) != KVS_OK)
        store.Item(id).AddTo(Lending.HistoryId);
    unsaved = true;
}

std::vector<std::string> HistoryNames()
{
    std::vector<std::string> names;
    if (!Lending.Store)
        return names;
    TkvsObject& store = *Lending.Store;
    const int32_t count = kvs_tlCount(&store.DB, Lending.HistoryId);
    for (int32_t i = 0; i < count; ++i) {
        KvsVariant v;
        if (kvs_vGet(&store.DB, kvs_tlGet(&store.DB, Lending.HistoryId, i), &v, 0) == KVS_OK)
            names.push_back(variantToText(v, ""));
    }
    return names;
}

int32_t LentCount()
{
    int32_t n = 0;
    forEachEntry([&](int32_t, int32_t, const LendingEntry& e) {
        if (e.Name != BorrowNotFound)
            ++n;
        return true;
    });
    return n;
}

int32_t DueCount()
{
    const double now = LendingNow();
    int32_t n = 0;
    forEachEntry([&](int32_t, int32_t, const LendingEntry& e) {
        if (e.Time2 <= now && e.Name != BorrowNotFound)
            ++n;
        return true;
    });
    return n;
}

bool SameNameFree()
{
    std::vector<std::string> names;
    for (const LendingEntry& e : BorrowEntries())
        names.emplace_back(lastComponent(e.Disk));
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i] == names[j])
                return false;
        }
    }
    return true;
}

std::vector<LendingEntry> BorrowEntries()
{
    std::vector<LendingEntry> entries;
    forEachEntry([&](int32_t, int32_t, const LendingEntry& e) {
        entries.push_back(e);
        return true;
    });
    return entries;
}

std::string DiskKey(std::string_view disk)
{
    return keyOf(disk, keysByLastName());
}

KvsVariant BSReadValue(std::string_view path, const KvsVariant& def)
{
    if (!Lending.Store)
        return def;
    return Lending.Store->System->ReadValue(path, def);
}

void BSWriteValue(std::string_view path, const KvsVariant& value)
{
    if (Lending.Store) {
        Lending.Store->System->WriteValue(path, value);
        unsaved = true;
    }
}
