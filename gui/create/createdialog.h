// The create-image dialog: source, base name, category, file name,
// description and the automatic-description and scan options of a new image.
// Created once at start and shown modally. Its start link reads the controls
// into a request and runs the engine's start-scan flow (create/createflow.h);
// the case rules, naming and settings are engine functions too.
#pragma once

#include "core/create/createsettings.h"

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QToolButton;
class CaseMenu;
class LinkLabel;
class ScanProgressView;

class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();
    // Opens the dialog modally with the category field set to category (a
    // logical path: "\" the Images folder, "\Music\Rock" a category).
    void ShowWithPreset(const std::string& category);
    // Scan progress of target 0: texts for the status bar (stages at once),
    // counts.
    void ShowScanProgress(const QString& text, bool stage);
    void ShowScanCounts(int64_t folders, int64_t files);
    // Closing (Escape, the close box, the close link): during a scan, asks
    // whether to stop it, and closes once it has stopped.
    void reject() override;

    // Side panel.
    QLabel* Label1;    // title
    LinkLabel* Label2; // start
    LinkLabel* Label5; // stop / close
    LinkLabel* helpbutton;
    LinkLabel* Label9;  // eject
    LinkLabel* Label18; // open in the file manager
    LinkLabel* Label10; // quick creation
    QStatusBar* StatusBar1;
    QTabWidget* PageControl1;
    // Page "Scan".
    QWidget* TabSheet1;
    QComboBox* cbSource;
    QToolButton* Button7; // "..."
    QLineEdit* Edit3;     // base name
    QToolButton* Button3; // "<"
    QToolButton* Button5; // "A"
    QComboBox* MoveCombo;
    QLineEdit* Edit1; // file name
    QCheckBox* CheckBox9;
    QCheckBox* CheckBox10;
    QPlainTextEdit* Memo1;
    QGroupBox* GroupBox1; // after finish
    QCheckBox* CheckBox11;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox8;
    // Page "AutoDescription".
    QWidget* TabSheet3;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox12;
    QWidget* Panel3; // the mask list and its buttons
    QListWidget* ListBox1;
    QToolButton* Button2; // "+"
    QToolButton* Button4; // "-"
    QToolButton* Button8; // "*"
    QPushButton* Button6; // set to defaults
    // Page "Options".
    QWidget* TabSheet2;
    QLineEdit* Edit2;     // creator
    QLineEdit* Edit4;     // names to skip, ';'-separated
    QPushButton* Button9; // adds the common junk to Edit4
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox14; // archive contents
    QCheckBox* CheckBox15; // content checksums
    QGroupBox* GroupBox2;  // limits
    QCheckBox* CheckBox13;
    QSpinBox* SpinEdit1;
    QLabel* Label13; // "byte"
    QCheckBox* CheckBox1;
    QSpinBox* SpinEdit2;
    QLabel* Label14;      // "strings"
    QGroupBox* GroupBox3; // AutoNaming
    QLineEdit* AngMask;
    QSpinBox* AngChars;
    // The case menu of the "A" button and the base name.
    CaseMenu* PopupMenu1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction, by page (createdialogpages.cpp).
    void buildSidePanel();
    void buildScanPage();
    void buildDescriptionPage();
    void buildOptionsPage();
    void buildCaseMenu();
    void connectHandlers();

    void FormShow();
    void FormHide();
    void Button1Click();
    void Label5Click();
    void Button7Click();
    void Button3Click();
    void Edit3Change();
    void Edit3Exit();
    void N2Click(int sender);
    void N13Click(int sender);
    void CheckBox10Click();
    void CheckBox2Click();
    void CheckBox12Click();
    void CheckBox13Click();
    void CheckBox1Click();
    void Button2Click();
    void ListBox1DblClick();
    void Button4Click();
    void Button6Click();
    void Button9Click();
    void Label9Click();
    void Label18Click();
    void Label10Click();
    void helpbuttonClick();

    // Settings to controls and back.
    void readSettings(const CreateDialogSettings& s);
    CreateDialogSettings controlSettings() const;
    void fillSources();
    void fillCategories();
    void markCaseMenu();
    void updateLinks();
    void setStatus(const QString& text);

    CreateDialogSettings m_settings; // as read at show, for the keys no control holds
    std::vector<std::string> m_history;
    std::string m_presetCategory;
    bool m_closeAfterScan = false;
    ScanProgressView* m_progress;
};

// Null once the window is gone.
extern QPointer<TForm1> Form1;
