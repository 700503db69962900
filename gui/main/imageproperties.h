// The image properties dialog: shows and edits the header of one loaded image
// (name, default root, separator, creator, description) with its totals and
// format summary. Created once at start; the caller sets Slot and shows it
// modally. "[Ok]" writes every field and marks the image modified; "[Cancel]"
// and Escape write nothing.
#pragma once

#include "core/browse/propertiesinfo.h"

#include <QDialog>
#include <QPointer>
#include <cstdint>

class LinkLabel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

class TForm9 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm9(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();

    // Fills every control from the slot's image ("[undo changes]" too).
    void ResetInfo();
    // Writes every field to the image ("[Ok]").
    void SetInfo();

    int32_t Slot = -1; // the slot shown; set by the caller

    QLabel* Label1;         // the side panel's title
    LinkLabel* StaticText7; // [Help]
    LinkLabel* StaticText4; // [undo changes]
    LinkLabel* StaticText2; // [Ok]
    LinkLabel* StaticText3; // [Cancel]
    QTabWidget* PageControl1;
    QWidget* TabSheet1;  // General
    QWidget* TabSheet3;  // Additional
    QWidget* TabSheet2;  // Format
    QLabel* StaticText1; // the file name, shortened
    QLineEdit* Edit1;    // name
    QLineEdit* Edit3;    // default root
    QToolButton* Button1;
    QLabel* Label12; // separator
    QComboBox* ComboBox1;
    QLabel* I1;            // files
    QLabel* I2;            // folders
    QLabel* I3;            // full size
    QLabel* I4;            // files time
    QLineEdit* Edit2;      // creator
    QPlainTextEdit* Memo1; // description
    QPlainTextEdit* ST5;   // format summary

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void Button1Click();
    void StaticText2Click();
    void StaticText7Click();
    void showFileName();
    bool debugControls() const;

    std::string m_file;
    std::string m_description; // as the image holds it
};

// Null once the window is gone.
extern QPointer<TForm9> Form9;
