// The Alternative Search window: created once at start and shown modally by
// its callers. The window reads its controls into a request, runs the search
// engine and lists the engine's result rows through a model; sorting, the
// history, the Where list and Go to are engine rules (search/results.h).
// Controls and settings are built here, the search and the list's commands
// in searchwindow_run.cpp.
#pragma once

#include "core/search/imagesearch.h"
#include "core/search/results.h"

#include <QDialog>
#include <QPointer>
#include <QTime>
#include <memory>
#include <string>
#include <vector>

class LinkLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeView;
class SearchResultsModel;

class Tasform : public QDialog
{
    Q_OBJECT

public:
    explicit Tasform(QWidget* parent = nullptr);
    ~Tasform() override;

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
    // Shown modally with a preset place: "\" for every image, a category's
    // path + "\", or an image's path + ".fsi.kvs" (from the images tree).
    void ShowWithScope(const std::string& scope);

    // Object and slot of row i of the list as shown; -1 when i is not a row.
    int32_t ObjectOfRow(int64_t i) const;
    int32_t SlotOfRow(int64_t i) const;
    bool Searching() const { return m_engine.searching(); }
    SearchResultsModel* Results() const { return m_model; }
    const SearchSortState& SortState() const { return m_sort; }

    // Controls.
    QComboBox* ComboBox1; // What, with its history
    QComboBox* ComboBox2; // Where
    QPushButton* Button1; // Search / Stop
    QPushButton* Button2; // Simple / Extended
    QWidget* Panel2;      // the extended controls
    QGroupBox* RadioGroup1;
    QRadioButton* How[3]; // mask, part of word, both
    QCheckBox* CheckBox3; // comments
    QCheckBox* CheckBox6; // inside archives
    QComboBox* cbType;
    QGroupBox* GroupBox1; // additional filters
    QCheckBox* CheckBox1; // date
    QDateTimeEdit* DateTimePicker1;
    QDateTimeEdit* DateTimePicker2;
    QCheckBox* CheckBox2; // size
    QComboBox* ComboBox4; // size operator
    QLineEdit* Edit1;     // size
    QComboBox* ComboBox5; // size unit
    QGroupBox* GroupBox2; // results
    QCheckBox* CheckBox4; // group by image
    QCheckBox* CheckBox5; // folders first
    QTreeView* LV;
    QStatusBar* StatusBar1;
    LinkLabel* StaticText2; // [Search]
    LinkLabel* StaticText3; // [Stop]
    LinkLabel* StaticText4; // [Go to]
    LinkLabel* StaticText1; // [Cancel]
    LinkLabel* StaticText5; // [help]
    QMenu* PopupMenu1;
    QAction* Goto1;
    QAction* Properties2;
    QAction* Copy1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Sink;

    void buildControls();
    void connectControls();
    void LoadSettings();
    void SaveSettings();
    void FillWhereList();
    void SetExtended(bool extended);
    void FillTypeList();
    void UpdateColumnCaptions();
    void SetRunning(bool running);
    void setStatus(const QString& text);

    // searchwindow_run.cpp
    void Button1Click();
    void StaticText3Click();
    void StaticText1Click();
    void LVClick();
    void Properties2Click();
    void Copy1Click();
    void LVColumnClick(int column);
    bool prepareRequest(SearchRequest& request);
    int selectedRow() const;

    std::unique_ptr<Sink> m_sink;
    SearchResultsModel* m_model = nullptr;
    SearchEngine m_engine;
    SearchSortState m_sort;
    std::vector<std::string> m_history;
    std::string m_preset;
    bool m_extended = false;
    bool m_sizeError = false;
    // The time of day both date bounds carry: the window's creation.
    QTime m_createdTime;
};

// Null once the window is gone.
extern QPointer<Tasform> asform;
