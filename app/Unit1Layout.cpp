// The main window's controls: designer names, captions, hints, initial states, and their
// places in pixels at 96 dpi, scaled to the screen's resolution.
#include "app/Unit1.h"

#include "app/HistoryLineEdit.h"
#include "buildrun/BuildUi.h"
#include "engine/BuildOptions.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/Legibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace ornivo
{
namespace
{

// Creates the main window's controls in code and puts each at a fixed place. BuildControls sets
// the form's font, then fills the window from top to bottom through small helpers, which all
// create their widget by way of place, so name and scaled geometry are set in one spot. It ends by
// fixing the window's size and calling FitTexts and NameFields, which need the controls to exist.
// The pointers are kept in the form's members, and WindowBench.cpp reaches several of them by
// these names.
template <class T>
T* place(QWidget* parent, const char* name, const DesignScale& s, QRect r)
{
    // Qt deletes a child together with its parent, so the pointer handed back carries no
    // ownership.
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(s.rect(r.x(), r.y(), r.width(), r.height()));
    return w;
}

// Changes only the weight of the font the label has from its parent, so the pixel size set on the
// form stays. With bold false the font is left to inheritance.
QLabel* label(QWidget* parent, const char* name, const QString& text, const DesignScale& s, QRect r,
              bool bold)
{
    auto* l = place<QLabel>(parent, name, s, r);
    l->setText(text);
    if (bold)
    {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, const QString& hint,
                 bool on, const DesignScale& s, QRect r)
{
    auto* c = place<QCheckBox>(parent, name, s, r);
    c->setText(text);
    c->setToolTip(hint);
    c->setChecked(on);
    return c;
}

// An editable box for paths. The order of the calls matters: setLineEdit replaces and deletes the
// edit that setEditable made, and setCompleter acts on the edit present at that moment, so it has
// to come after the replacement.
QComboBox* historyBox(QWidget* parent, const char* name, const DesignScale& s, QRect r)
{
    auto* c = place<QComboBox>(parent, name, s, r);
    c->setEditable(true);
    c->setLineEdit(new HistoryLineEdit(c));
    c->setCompleter(nullptr);                // no automatic completion
    c->setInsertPolicy(QComboBox::NoInsert); // histories change only after a build
    return c;
}

// A box with a fixed list, where the user picks but cannot type. The index counts from 0, so the 2
// given for ComboBox1 starts it on "Last Write Time" and the 0 for ComboBox2 on "[folder]".
QComboBox* selector(QWidget* parent, const char* name, const QStringList& items, int index,
                    const DesignScale& s, QRect r)
{
    auto* c = place<QComboBox>(parent, name, s, r);
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

QToolButton* speedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                         const QString& hint, const DesignScale& s, QRect r)
{
    auto* b = place<QToolButton>(parent, name, s, r);
    b->setAutoRaise(true); // flat
    b->setIcon(ContrastingIcon(icon, parent));
    b->setToolTip(hint);
    b->setAccessibleName(hint); // an icon-only button is named by its hint
    return b;
}

// Builds on speedButton, whose default style shows the icon alone; the caption appears only
// because the style is changed here. The accessible name stays the hint, so a screen reader
// announces "Build File List Now" and not "Build".
QToolButton* bigButton(QWidget* parent, const char* name, const QString& caption,
                       QStyle::StandardPixmap icon, const QString& hint, const DesignScale& s,
                       QRect r)
{
    auto* b = speedButton(parent, name, icon, hint, s, r);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Scaled like the rectangles, so the icon keeps its proportion to the button on a dense
    // screen.
    b->setIconSize(QSize(s(24), s(24)));
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Sets the weight in both cases, unlike label, so bold = false also overrides a bold font
// inherited from the parent.
QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption, bool bold,
                        const DesignScale& s, QRect r)
{
    auto* b = place<QPushButton>(parent, name, s, r);
    b->setText(caption);
    QFont f = b->font();
    f.setBold(bold);
    b->setFont(f);
    return b;
}

} // namespace

// Meant to run once: a second call would make another set of children and leave the first set on
// the form. It connects no signals itself; it only sets what the controls show at the start.
void TForm1::BuildControls()
{
    const DesignScale s(96, this);
    QFont base = font();
    // A size in pixels, scaled by the same object as the rectangles, so text and boxes grow
    // together. It is set before the children are made, and base is used again below for the fonts
    // that differ from it.
    base.setPixelSize(s(11));
    setFont(base);

    // 1. Target folder row.
    Label1 =
        label(this, "Label1", QStringLiteral("The target directory: "), s, {8, 10, 150, 16}, true);
    CheckBox8 = check(this, "CheckBox8", QStringLiteral("Include subfolders"),
                      QStringLiteral("Include all subfolders"), true, s, {172, 8, 130, 20});
    CheckBox14 = check(this, "CheckBox14", QStringLiteral("Only folder names"),
                       QStringLiteral("Only extract subfolders name"), false, s, {310, 8, 130, 20});
    // The right edge, 499 + 36 = 535, is shared with the history boxes and both groups (8 + 527)
    // and with the Exit button (449 + 86). Widening one of them breaks the line unless the others
    // follow.
    BitBtn1 = place<QPushButton>(this, "BitBtn1", s, {499, 4, 36, 26});
    BitBtn1->setIcon(ContrastingIcon(QStyle::SP_DirOpenIcon, this));
    BitBtn1->setToolTip(QStringLiteral("Select a folder"));
    BitBtn1->setAccessibleName(BitBtn1->toolTip());

    // 2. Target folder.
    ComboBox3 = historyBox(this, "ComboBox3", s, {8, 33, 527, 24});

    // 3. Results-file row.
    Label2 = label(this, "Label2", QStringLiteral("The file to save results: "), s,
                   {8, 68, 165, 16}, true);
    // Five buttons of 26 pixels stand without gaps: 175, 201, 227, 253 and 279, ending at 305. A
    // sixth would reach 331 and cover the start of CheckBox13 at 322.
    SpeedButton7 = speedButton(this, "SpeedButton7", QStyle::SP_DriveHDIcon,
                               QStringLiteral("Use the Default Save Path"), s, {175, 63, 26, 26});
    SpeedButton6 = speedButton(this, "SpeedButton6", QStyle::SP_BrowserReload,
                               QStringLiteral("Use the Last Save Path"), s, {201, 63, 26, 26});
    SpeedButton8 = speedButton(this, "SpeedButton8", QStyle::SP_FileIcon,
                               QStringLiteral("Open the results file"), s, {227, 63, 26, 26});
    SpeedButton3 =
        speedButton(this, "SpeedButton3", QStyle::SP_DirIcon,
                    QStringLiteral("Open the folder of the results"), s, {253, 63, 26, 26});
    SpeedButton4 =
        speedButton(this, "SpeedButton4", QStyle::SP_DesktopIcon,
                    QStringLiteral("Export as pic to the same folder"), s, {279, 63, 26, 26});
    CheckBox13 =
        check(this, "CheckBox13", QStringLiteral("Append"),
              QStringLiteral("Append results to the existing file"), false, s, {322, 66, 75, 20});
    CheckBox9 = check(this, "CheckBox9", QStringLiteral("Open"),
                      QStringLiteral("Open file when finished"), true, s, {405, 66, 70, 20});
    BitBtn2 = place<QPushButton>(this, "BitBtn2", s, {499, 62, 36, 26});
    BitBtn2->setIcon(ContrastingIcon(QStyle::SP_DialogSaveButton, this));
    BitBtn2->setToolTip(QStringLiteral("Select a file"));
    BitBtn2->setAccessibleName(BitBtn2->toolTip());

    // 4. Results file.
    ComboBox4 = historyBox(this, "ComboBox4", s, {8, 92, 527, 24});

    // 5. File selection group; only its caption is bold.
    GroupBox1 = place<QGroupBox>(this, "GroupBox1", s, {8, 124, 527, 104});
    GroupBox1->setTitle(QStringLiteral("Only extract special filenames "));
    // The caption is drawn in the group box's own font, so bold has to be set on the box itself,
    // and its children inherit it until the loop at the end of this block.
    QFont boldBase = base;
    boldBase.setBold(true);
    GroupBox1->setFont(boldBase);
    // Places inside a group count from the box's top left corner: Label3 at 10, 22 in a box at 8,
    // 124 stands at 18, 146 in the window. Moving the box moves its children along.
    QWidget* g1 = GroupBox1;
    Label3 = label(g1, "Label3", QStringLiteral("File types: "), s, {10, 22, 76, 16}, false);
    // The hint is the type list itself, so it follows the constant when the list changes. The same
    // holds for the three boxes after it.
    CheckBox2 = check(g1, "CheckBox2", QStringLiteral("Image files"), QLatin1String(kImageTypes),
                      false, s, {84, 20, 105, 20});
    CheckBox1 = check(g1, "CheckBox1", QStringLiteral("Vedio files"), QLatin1String(kMediaTypes),
                      false, s, {192, 20, 105, 20});
    CheckBox3 = check(g1, "CheckBox3", QStringLiteral("Document files"),
                      QLatin1String(kDocumentTypes), false, s, {300, 20, 115, 20});
    CheckBox5 = check(g1, "CheckBox5", QStringLiteral("Program files"),
                      QLatin1String(kProgramTypes), false, s, {418, 20, 105, 20});
    Label4 = label(g1, "Label4", QStringLiteral("Other types: "), s, {10, 50, 76, 16}, false);
    Edit3 = place<QLineEdit>(g1, "Edit3", s, {88, 47, 146, 22});
    Label5 = label(g1, "Label5", QStringLiteral("( Such as   txt;doc;exe. Use ';' to separate)  "),
                   s, {240, 50, 280, 16}, false);
    Label6 = label(g1, "Label6", QStringLiteral("File name: "), s, {10, 78, 76, 16}, false);
    Edit4 = place<QLineEdit>(g1, "Edit4", s, {88, 75, 146, 22});
    Edit4->setToolTip(QStringLiteral("Use ';' to separate)"));
    CheckBox11 = check(g1, "CheckBox11", QStringLiteral("Whole word only"), {}, false, s,
                       {240, 76, 130, 20});
    CheckBox18 =
        check(g1, "CheckBox18", QStringLiteral("Case sensitive"), {}, false, s, {378, 76, 130, 20});
    QFont plain = base;
    plain.setBold(false); // set explicitly, or the children would take the caption's weight
    // Has to come after the group's last control, as one added later would show the caption's
    // bold. It also resets a label made with bold = true, so a bold label in this group would need
    // its font set after the loop.
    for (QWidget* w : GroupBox1->findChildren<QWidget*>())
        w->setFont(plain);

    // 6. Options group.
    GroupBox2 = place<QGroupBox>(this, "GroupBox2", s, {8, 232, 527, 128});
    // The reverse of the group above: the box keeps the normal font, and the labels that should
    // stand out are made bold one by one.
    GroupBox2->setTitle(QStringLiteral("Options"));
    QWidget* g2 = GroupBox2;
    Label7 = label(g2, "Label7", QStringLiteral("File info: "), s, {10, 24, 70, 16}, true);
    CheckBox4 = check(g2, "CheckBox4", QStringLiteral("File size"), {}, false, s, {84, 22, 80, 20});
    CheckBox7 =
        check(g2, "CheckBox7", QStringLiteral("File date:"), {}, false, s, {166, 22, 80, 20});
    ComboBox1 = selector(g2, "ComboBox1",
                         {QStringLiteral("Creation Time"), QStringLiteral("Last Access Time"),
                          QStringLiteral("Last Write Time")},
                         2, s, {248, 20, 114, 22});
    // Goes with CheckBox7, which starts unchecked: the kind of date matters only when the date is
    // listed. Change the two starting states together.
    ComboBox1->setEnabled(false);
    Label8 = label(g2, "Label8", QStringLiteral("Folder mark: "), s, {368, 24, 84, 16}, true);
    ComboBox2 = selector(g2, "ComboBox2",
                         {QStringLiteral("[folder]"), QStringLiteral("<folder>"),
                          QStringLiteral("{folder}"), QStringLiteral("none")},
                         0, s, {450, 20, 70, 22});
    Label9 = label(g2, "Label9", QStringLiteral("More: "), s, {10, 54, 70, 16}, true);
    CheckBox12 = check(g2, "CheckBox12", QStringLiteral("Include folder info details"), {}, false,
                       s, {84, 52, 200, 20});
    CheckBox10 = check(g2, "CheckBox10", QStringLiteral("Exclude a folder if no (wanted)file"), {},
                       false, s, {290, 52, 230, 20});
    CheckBox6 = check(g2, "CheckBox6", QStringLiteral("Include IE web files folder"), {}, false, s,
                      {84, 76, 200, 20});
    // This box and CheckBox16 start checked, while CheckBox17 does not. WindowBench.cpp unchecks
    // both to have system and hidden files listed.
    CheckBox15 = check(g2, "CheckBox15", QStringLiteral("Exclude system file"), {}, true, s,
                       {290, 76, 200, 20});
    CheckBox16 = check(g2, "CheckBox16", QStringLiteral("Exclude hidden file"), {}, true, s,
                       {84, 100, 200, 20});
    CheckBox17 = check(g2, "CheckBox17", QStringLiteral("Exclude readonly file"), {}, false, s,
                       {290, 100, 200, 20});

    // 7. Status, progress and the buttons.
    Label10 = place<QLabel>(this, "Label10", s, {8, 366, 250, 14});
    Label10->setTextFormat(Qt::PlainText); // shows folder paths: their names are no markup
    // Starts from base, so only the size differs; 9 pixels fit the line's height of 14.
    QFont small = base;
    small.setPixelSize(s(9));
    Label10->setFont(small);
    ProgressBar1 = place<QProgressBar>(this, "ProgressBar1", s, {8, 383, 250, 14});
    // The range is fixed, so progress has to be expressed as a share of kProgressMax, not as a
    // number of files. A range of 0 to 0 would make Qt show a busy indicator.
    ProgressBar1->setRange(0, kProgressMax);
    ProgressBar1->setTextVisible(false);
    // An explicitly hidden child stays hidden when the form is shown, so the bar appears only
    // after its own show().
    ProgressBar1->hide();
    Button2 = pushButton(this, "Button2", QStringLiteral("Help"), true, s, {8, 405, 75, 25});
    Button1 = pushButton(this, "Button1", QStringLiteral("About"), true, s, {91, 405, 75, 25});
    // The three big buttons are 86 wide and start 90 apart (269, 359, 449), which leaves gaps of
    // 4. Their lower edge, 370 + 60 = 430, matches that of Help and About, 405 + 25.
    SpeedButton1 = bigButton(this, "SpeedButton1", QStringLiteral("Build"), QStyle::SP_MediaPlay,
                             QStringLiteral("Build File List Now"), s, {269, 370, 86, 60});
    SpeedButton5 = bigButton(this, "SpeedButton5", QStringLiteral("Options"),
                             QStyle::SP_FileDialogDetailedView, QStringLiteral("Settings"), s,
                             {359, 370, 86, 60});
    // Also serves to stop a running build: WindowBench.cpp calls SpeedButton2Click for its Stop
    // press.
    SpeedButton2 =
        bigButton(this, "SpeedButton2", QStringLiteral("Exit"), QStyle::SP_DialogCloseButton,
                  QStringLiteral("Exit program"), s, {449, 370, 86, 60});

    // Only created and given its interval here; it does not tick until something starts it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    // No layout manager moves the controls, so the window must not be resized by the user.
    setFixedSize(s(kClientWidth), s(kClientHeight));
    FitTexts(this);
    NameFields();
}

// Screen readers name a field by its label; the fields here sit beside their labels by
// position only, so each gets its label's text (without the trailing ": ").
void TForm1::NameFields()
{
    // Trimming comes first because the pattern matches a colon only at the very end: "File types:
    // " becomes "File types:" and then "File types". A text without a colon, such as "Progress",
    // passes unchanged.
    const auto named = [](QWidget* field, const QString& name)
    { field->setAccessibleName(name.trimmed().remove(QRegularExpression(QStringLiteral(":$")))); };
    // The texts are copied once, so a label changed later does not rename its field.
    named(ComboBox3, Label1->text());
    named(ComboBox4, Label2->text());
    named(Edit3, Label4->text());
    named(Edit4, Label6->text());
    // This box has no label of its own; the check box in front of it, "File date:", gives it the
    // name "File date".
    named(ComboBox1, CheckBox7->text());
    named(ComboBox2, Label8->text());
    named(ProgressBar1, QStringLiteral("Progress"));
    named(Label10, QStringLiteral("Current folder"));
}

} // namespace ornivo
