// The object properties dialog: sums up the selected rows of a list of
// catalogue objects (name or counts, total size, time span, descriptions) and,
// for one object, edits its description. It serves the content list (Source
// 0) and the search results (Source 1, whose rows the search window hands
// over). Created once at start and shown modally.
#pragma once

#include "core/browse/propertiesinfo.h"

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm11 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm11(QWidget* parent = nullptr);

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();

    // The rows of the search results (Source 1): the selected ones in list
    // order and the focused one.
    void SetSearchRows(std::vector<ObjectRef> selected, ObjectRef focused);

    void ShowObjectProperties();
    // "Ok": the focused row's description from the memo.
    void SaveObjectComment();

    int Source = 0; // 0 the content list, 1 the search results

    QLabel* Image1; // the icon
    QLabel* l1;     // name, or the counts
    QLabel* Label4; // "Total:"
    QLabel* l1b;
    QLabel* Label2; // "Size:"
    QLabel* l2;
    QLabel* Label3; // "Time:"
    QLabel* l3;
    QLabel* Label5; // "Comment:"
    QLabel* Label1; // "Selected:", kept hidden
    QPlainTextEdit* Memo1;
    QPushButton* Button1; // Ok
    QPushButton* Button2; // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Button1Click();
    std::vector<ObjectRef> selectedRows() const;
    ObjectRef focusedRow() const;

    std::vector<ObjectRef> m_searchRows;
    ObjectRef m_searchFocused;
    std::string m_comments; // as shown when the dialog opened, before any edit
};

// Null once the window is gone.
extern QPointer<TForm11> Form11;
