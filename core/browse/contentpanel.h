// The content list as data: the rows of the shown image's current folder
// (object ids, in stored order or sorted), what each row shows, the sort
// rules and their menu and column marks, the path label, the selection
// summary and the folder sizes computed while the program is idle. The
// window's list model reads rows through it on demand; nothing here keeps
// more than an object id per row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Sort modes ("windows/main/LVSortMode").
inline constexpr int32_t LV_SORT_NONE = -1;
inline constexpr int32_t LV_SORT_NAME = 0;
inline constexpr int32_t LV_SORT_SIZE = 1;

// Columns of the list.
inline constexpr int32_t LV_COLUMN_NAME = 0;
inline constexpr int32_t LV_COLUMN_SIZE = 1;
inline constexpr int32_t LV_COLUMN_DESCRIPTION = 2;

// View styles ("windows/main/viewstyle").
inline constexpr int32_t VIEW_ICONS = 0;
inline constexpr int32_t VIEW_SMALL_ICONS = 1;
inline constexpr int32_t VIEW_LIST = 2;
inline constexpr int32_t VIEW_REPORT = 3;

struct ListSort
{
    int32_t mode = LV_SORT_NONE;
    bool reverse = false;
    bool operator==(const ListSort&) const = default;
};

// CompareListItems of two objects of slot: folders before files (±65535),
// folders by name, files by name (mode name) or by size (mode size: 4095
// when the first is larger, -4095 otherwise, by name when either has no
// size). reverse negates every result below 65535, so folders stay first.
int32_t CompareListItems(int32_t slot, int32_t object1, int32_t object2, int32_t mode,
                         bool reverse);

// ListV0ColumnClick: Description clears the sort; the sort column again
// toggles the order, and after the reversed order turns sorting off;
// another column sorts by it.
ListSort SortAfterColumnClick(ListSort sort, int32_t column);
// The Sort-by menu's items 0..4: none, name (-), name (+), size (-), size (+).
ListSort SortOfMenuItem(int32_t item);
int32_t MenuItemOfSort(ListSort sort);
// UpdateSortMarks for one column caption: " (+)" and " (-)" taken off, and
// the mark of the sort put on the sort column.
std::string SortMarkedCaption(std::string_view caption, int32_t column, ListSort sort);
// SpeedButton13's cycle: icons, list, report, small icons, icons.
int32_t NextViewStyle(int32_t style);

// The path label: the slot's separator, then every folder entered followed
// by it; an archive entered is followed by " › " instead
// ("\backups\backup.zip › docs\"). Empty with no loaded slot.
std::string PathLabelText(int32_t slot);

// One row as the list shows it.
struct ListCells
{
    bool folder = false;
    std::string name;
    std::string size;        // SizeToText, "<...>" of a folder once computed
    std::string description; // control characters as blanks
    int32_t icon = 0;        // ICON_FOLDER or FileTypeIcon (name)
    bool archive = false;    // a file whose contents can be entered
};

class ContentRows
{
public:
    // UpdatePanel's fill: every folder and file of slot's current folder, in
    // stored order (other entries get no row). Computed folder sizes go.
    void fill(int32_t slot);
    void clear();

    int32_t slot() const { return m_slot; }
    int32_t count() const { return static_cast<int32_t>(m_objects.size()); }
    // The object of a row; 0 outside the rows.
    int32_t object(int32_t row) const;
    // The row of an object; -1 when none shows it.
    int32_t rowOf(int32_t object) const;
    bool isFolder(int32_t row) const;
    // A file row whose archive contents can be entered.
    bool isArchive(int32_t row) const;

    // What row shows; false (out emptied) when the row or its object is gone.
    bool cells(int32_t row, ListCells& out) const;
    // The name alone, for lookups and sorting.
    std::string name(int32_t row) const;

    // Sorts the rows with CompareListItems' order; rows it puts level keep
    // their order. Nothing for LV_SORT_NONE. newRowOfOld, when given,
    // receives for every old row its new row.
    void sort(ListSort sort, std::vector<int32_t>* newRowOfOld = nullptr);

    // IdleDirSize: from the idle cursor on, the next folder row gets its
    // size (every file below it). Skips at most a few thousand file rows per
    // call. Returns the row whose size came, -1 when none did; more tells
    // whether a further call has work.
    int32_t idleStep(bool& more);
    void resetIdle() { m_idle = 0; }
    void stopIdle() { m_idle = -1; }
    // A folder row's computed size; -1 when not computed (yet).
    int64_t folderSize(int32_t row) const;

    // SelectionSummary over rows given as [first, last] ranges: "[Selected]"
    // with the one folder or file named, or the counts, and the size of the
    // selected files. Empty with nothing selected.
    std::string selectionSummary(const std::vector<std::pair<int32_t, int32_t>>& ranges) const;

private:
    int32_t m_slot = -1;
    std::vector<int32_t> m_objects;
    std::vector<int32_t> m_archives;                    // objects of archive rows, sorted
    std::unordered_map<int32_t, int64_t> m_folderSizes; // by object
    int32_t m_idle = -1;
};

// What the information pane shows (ShowImageInfo, ShowObjectInfo).
inline constexpr int32_t INFO_NONE = -1;
inline constexpr int32_t INFO_OBJECT = 0;
inline constexpr int32_t INFO_IMAGE = 1;
struct InfoPane
{
    int32_t mode = INFO_NONE;
    std::vector<std::pair<std::string, std::string>> lines; // key, value
    double time = 0;                                        // a file's time, 0 for none
    std::string comment;
};
// ShowImageInfo: "Image" and "Creator" of an "FSI Std" image and its
// description; mode none otherwise.
InfoPane ImageInfo(int32_t slot);
// ShowObjectInfo: "Name" of a folder; "Name" and "Size" (plain bytes) of a
// file, whose time the window adds as "Time" when not 0; the description.
InfoPane ObjectInfo(int32_t slot, int32_t object);

// CommExit: the memo's text becomes the object's description (object mode)
// or, while no row is selected, the image's (image mode). True when the
// image was changed.
bool CommitComment(int32_t mode, int32_t slot, int32_t object, std::string_view text,
                   bool rowSelected);

// Deleting entries: removes the objects (the selected rows', given last to
// first) from the slot's current folder. The number removed.
int32_t DeleteObjects(int32_t slot, const std::vector<int32_t>& objects);
