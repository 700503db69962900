// The settings dialog: six pages of controls, each editing one setting (or
// one value of the lending store), filled when the window is created, shown
// or reset, and written back only by "[Ok]" (which closes) and "[Apply]"
// (which keeps it open). "[Cancel]" and Escape write nothing.
#pragma once

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class LinkLabel;
struct SettingsValues;

class TForm5 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void TranslateOptions();
    // Fills every control from the stores ("[reset changes]" too).
    void LoadConf();
    // Writes every control back.
    void ApplyConf();

    // "[Ok]" (apply false) and "[Apply]" (apply true).
    void Label3Click(bool apply);
    void Label1Click(); // "[Cancel]"
    void helpbuttonClick();
    void LPcomboChange();
    void TrackBar1Change(int position);
    void Button1Click();     // "..." beside the Images folder
    void StaticText2Click(); // "(set default Images folder)"
    void ChooseBStypeClick();

    // Side panel.
    QLabel* Label4;
    LinkLabel* helpbutton;
    LinkLabel* Label7;
    LinkLabel* Label3;
    LinkLabel* Label10;
    LinkLabel* Label1;
    QTabWidget* Ops;

    // "Main".
    QWidget* TabSheet1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox10;
    QCheckBox* CheckBox21;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioItems[3];
    // "Images tree".
    QWidget* Tree;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox8;
    QCheckBox* CheckBox16;
    // "Image window".
    QWidget* V0;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox9;
    QCheckBox* CheckBox11;
    QCheckBox* CheckBox12;
    QCheckBox* CheckBox15;
    QCheckBox* CheckBox17;
    QCheckBox* CheckBox20;
    QGroupBox* GroupBox9;
    QComboBox* ComboBox2;
    // "Interface".
    QWidget* TabSheet4;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox13;
    QCheckBox* CheckBox14;
    QSlider* TrackBar1;
    QLabel* Label11;
    // "Language".
    QWidget* TabSheet2;
    QComboBox* LPcombo;
    QLabel* StaticText1;
    QComboBox* HelpLPcombo;
    // "Another".
    QWidget* TabSheet5;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    LinkLabel* StaticText2;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox18;
    QCheckBox* CheckBox19;
    QLineEdit* SkipNames; // names scans skip ("create/exclude")
    QCheckBox* ChooseBStype;
    QLabel* ChooseBStypeText; // its caption, two lines high

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSidePanel();
    QWidget* buildMainPage();
    QWidget* buildTreePage();
    QWidget* buildListPage();
    QWidget* buildInterfacePage();
    QWidget* buildLanguagePage();
    QWidget* buildAnotherPage();
    void FormShow();
    SettingsValues controlValues() const;

    QButtonGroup* m_onExit = nullptr;
};

// Null once the window is gone.
extern QPointer<TForm5> Form5;
