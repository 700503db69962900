// The lend dialog: lends a disk to someone, or changes the entry of a disk
// that is lent. Who (free text or a name entered before) and when to remind;
// Enter lends, Escape leaves the store as it was.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class LinkLabel;

class TBS_Add : public QDialog
{
    Q_OBJECT

public:
    explicit TBS_Add(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();

    // Shows the dialog modally for a lending key. The not-found marker
    // ("null7422050") lends the image selected in the images tree: the one
    // whose NodePath is treeSelection, or when that is empty the main
    // window's selected image. Any other key changes that disk's entry.
    // QDialog::Accepted when the disk was lent (the lending file is written);
    // the caller then rebuilds the tree so its icons follow. Rejected without
    // showing when there is no disk to lend.
    int ShowForKey(const std::string& key, const std::string& treeSelection = {});

    void StaticText1Click(); // "[Ok]", Enter
    void StaticText2Click(); // "[Cancel]", Escape
    void helpbuttonClick();

    QGroupBox* GroupBox1;
    QLabel* Label2;       // the disk, in bold
    QComboBox* ComboBox1; // who
    QComboBox* ComboBox2; // remind
    LinkLabel* helpbutton;
    LinkLabel* StaticText1;
    LinkLabel* StaticText2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillChoices();
};

// Null once the window is gone.
extern QPointer<TBS_Add> BS_Add;
