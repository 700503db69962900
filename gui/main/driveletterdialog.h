// The drive-letter change dialog: moves the roots of every image from one
// drive (a letter such as "D:", or a folder such as "/mnt/cdrom") to another,
// showing before the run how many images it will change and after it what it
// changed. Its place is kept under "windows/form10/".
#pragma once

#include "core/browse/driveletter.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class LinkLabel;

class TForm10 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm10(QWidget* parent = nullptr);

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();

    void CheckBox2Click();   // "All"
    void StaticText2Click(); // "[Change]": the change run
    void StaticText1Click(); // "[Close]"
    void helpbuttonClick();
    void Button1Click(); // "..." beside the target

    // The change the controls describe.
    DriveChange ChosenChange() const;
    // Reads the images' roots again and refills the lists.
    void ReadRoots();
    // The count shown before the run.
    void UpdatePreview();

    QGroupBox* GroupBox1;
    QComboBox* ComboBox1; // to change
    QCheckBox* CheckBox2; // all
    QComboBox* ComboBox2; // target
    QPushButton* Button1;
    QCheckBox* CheckBox1; // save all after changing
    QLabel* Label5;       // what a drive may be
    QLabel* Label6;       // the preview
    QGroupBox* GroupBox2;
    QPlainTextEdit* Memo1;
    LinkLabel* helpbutton;
    LinkLabel* StaticText2;
    LinkLabel* StaticText1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<ImageRoot> m_roots;
    bool m_running = false;
};

// Null once the window is gone.
extern QPointer<TForm10> Form10;
