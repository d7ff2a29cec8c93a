/*
 * Builds the Settings window and ties its controls to a TAppSettings that the caller owns and that
 * must outlive it. Check boxes and radio buttons write into it as they change, while a typed save
 * path is taken over on Ok. The constructor creates, fills and then connects the controls, in that
 * order. Ok hands the settings to the store, brings the file managers' folder entry into line and
 * passes the target folder back through the callbacks; Cancel returns the skin flag to its value
 * at showing.
 */
#include "settings/Unit5.h"

#include "engine/BuildOptions.h"

#include "base/PathTerms.h"
#include "buildrun/BuildRun.h"
#include "platform/FolderMenu.h"
#include "platform/UserPaths.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Legibility.h"
#include "platform/gui/WindowPlacement.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ornivo
{
namespace
{

QPushButton* boldButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

TForm5::TForm5(TAppSettings& settings, TSettingsStore& store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_settings(settings)
    , m_store(store)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Settings"));
    // Laid out for an 11-pixel sans face; the longer captions need it in the fixed 332 pixels.
    const DesignScale px(96, this);
    QFont small = font();
    small.setPixelSize(px(11));
    setFont(small);
    BuildControls(px);
    // Filled before WireControls connects the signals, so these first values are not written back
    // into m_settings.
    SyncFromSettings();
    WireControls();
    // Over the main window (the desktop when there is none) at every showing.
    CentreWhenShown(
        this, [this] { return CentreOver ? FrameArea(CentreOver) : DesktopArea(this); }, true);
}

void TForm5::BuildControls(const DesignScale& px)
{
    PageControl1 = new QTabWidget(this);
    auto* general = new QWidget;
    CheckBox3 = new QCheckBox(QStringLiteral("Use skin"), general);
    CheckBox3->setVisible(false); // an inert setting that is never offered
    CheckBox2 = new QCheckBox(FolderMenu::SettingCaption(), general);
    CheckBox1 = new QCheckBox(QStringLiteral("Auto set results' filename by target directory Name"),
                              general);
    auto* g = new QVBoxLayout(general);
    g->setContentsMargins(px(4), px(8), 0, px(6));
    g->addWidget(CheckBox3);
    g->addWidget(CheckBox2);
    g->addWidget(CheckBox1);
    g->addStretch();
    PageControl1->addTab(general, QStringLiteral("General"));

    auto* savePath = new QWidget;
    RadioButton2 =
        new QRadioButton(QStringLiteral("Auto change Save Path by target directory"), savePath);
    RadioButton1 = new QRadioButton(QStringLiteral("Always use the Last Save Path"), savePath);
    RadioButton3 = new QRadioButton(QStringLiteral("Always use the Default Save Path"), savePath);
    Label1 = new QLabel(QStringLiteral("Default Save Results Path :"), savePath);
    Edit1 = new QLineEdit(savePath);
    Label1->setBuddy(Edit1);
    BitBtn1 = new QToolButton(savePath);
    BitBtn1->setIcon(ContrastingIcon(QStyle::SP_DirOpenIcon, this));
    BitBtn1->setToolTip(QStringLiteral("Select a folder"));
    // A button with an icon and no text gives a screen reader nothing to say, so the hint serves
    // as its name.
    BitBtn1->setAccessibleName(BitBtn1->toolTip());
    Edit1->setAccessibleName(QStringLiteral("Default Save Results Path"));
    auto* s = new QVBoxLayout(savePath);
    s->addWidget(RadioButton2);
    s->addWidget(RadioButton1);
    s->addWidget(RadioButton3);
    s->addSpacing(px(8));
    s->addWidget(Label1);
    auto* row = new QHBoxLayout;
    row->addWidget(Edit1);
    row->addWidget(BitBtn1);
    s->addLayout(row);
    s->addStretch();
    PageControl1->addTab(savePath, QStringLiteral("Results' Save Path "));
    PageControl1->setCurrentIndex(0);
    // Each page's texts are fitted once it is laid out: when shown, and when its tab is picked.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FitTexts(this); });

    Button1 = boldButton(QStringLiteral("Ok"), this);
    Button2 = boldButton(QStringLiteral("Cancel"), this);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(px(6), px(6), px(6), px(8));
    top->addWidget(PageControl1);
    top->addLayout(bar);
    setFixedSize(px.size(332, 326));
}

void TForm5::WireControls()
{
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.AutoResultsName = on; });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.ExplorerMenu = on; });
    connect(CheckBox3, &QCheckBox::toggled, this,
            [this](bool on)
            {
                m_settings.UseSkin = on;
                CheckBox3Click();
            });
    // Connects one radio button to its mode. toggled fires for the button that goes off as well as
    // for the one that comes on, so just the second may store its value. The inner lambda copies
    // value, because the parameter is gone when the signal arrives.
    const auto mode = [this](QRadioButton* b, int value)
    {
        connect(b, &QRadioButton::toggled, this,
                [this, value](bool on)
                {
                    if (on)
                        m_settings.SavePathMode = value;
                });
    };
    mode(RadioButton1, AlwaysLastSavePath);
    mode(RadioButton2, FollowTargetFolder);
    mode(RadioButton3, AlwaysDefaultSavePath);
    connect(BitBtn1, &QToolButton::clicked, this, &TForm5::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
}

// When called after a load the signals are connected, so a box that changes writes back the value
// it has just been given.
void TForm5::SyncFromSettings()
{
    CheckBox1->setChecked(m_settings.AutoResultsName);
    CheckBox2->setChecked(m_settings.ExplorerMenu);
    CheckBox3->setChecked(m_settings.UseSkin);
    SetSavePathMode(m_settings.SavePathMode);
    Edit1->setText(m_settings.DefaultSavePath);
}

void TForm5::SetSavePathMode(int mode)
{
    // The radio buttons share a parent, which makes them exclusive: checking one clears the
    // others. A mode that is neither of the two tested ends at RadioButton2.
    if (mode == AlwaysLastSavePath)
    {
        RadioButton1->setChecked(true);
    }
    else if (mode == AlwaysDefaultSavePath)
    {
        RadioButton3->setChecked(true);
    }
    else
    {
        RadioButton2->setChecked(true);
    }
}

void TForm5::ShowSettings(bool building)
{
    // While building, the window must not block the main window, and the call returns at once.
    // raise() and activateWindow() bring forward a window that is already open behind another.
    // Otherwise exec() returns when the window is closed.
    if (building)
    {
        setModal(false);
        show();
        raise();
        activateWindow();
    }
    else
    {
        exec();
    }
}

void TForm5::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Taking the skin flag again then would lose the value that Button2Click has to
    // bring back.
    if (!e->spontaneous())
        FormShow();
    FitTexts(this);
}

void TForm5::FormShow()
{
    m_skinAtShow = m_settings.UseSkin;
}

void TForm5::BitBtn1Click()
{
    // The picker opens in the folder named now, else in the home folder.
    const QString named = platform::ExpandHomeFolder(Edit1->text().trimmed());
    const QString folder = FileDialog::getExistingDirectory(
        this, QStringLiteral("Configue Default Save folder"),
        !named.isEmpty() && DirectoryExists(named) ? named : QDir::homePath());
    // The picker was cancelled: the setting and the text stay.
    if (folder.isEmpty())
        return;
    // Tested before the assignment, so a refused folder changes neither m_settings nor Edit1.
    if (Volumes->isOnCd(folder))
    {
        MessageDialog::information(QStringLiteral("The Save folder is CDROM."));
        return;
    }
    // Changes the shared settings at once; the store gets the path when Ok is clicked.
    m_settings.DefaultSavePath = WithTrailingSlash(folder);
    Edit1->setText(m_settings.DefaultSavePath);
}

void TForm5::Button1Click()
{
    const QString path = TrimText(Edit1->text());
    Edit1->setText(path);
    m_settings.DefaultSavePath = path;
    // An empty path is refused in the one mode that depends on it. The window stays open, turned
    // to the page with the path and with the focus in it.
    if (m_settings.SavePathMode == AlwaysDefaultSavePath && path.isEmpty())
    {
        MessageDialog::information(QStringLiteral("The Default Save Path has not been configued."));
        PageControl1->setCurrentIndex(1);
        Edit1->setFocus();
        return;
    }
    // Every stored save folder ends with "/"; there is no drive-relative form to keep bare.
    if (!path.isEmpty())
        m_settings.DefaultSavePath = WithTrailingSlash(path);
    // Comes before the folder entry, so an error there keeps the window open after the settings
    // have gone to the store.
    m_store.WriteAppSettings(m_settings);
    if (m_settings.ExplorerMenu)
    {
        QString error;
        if (!FolderMenu::Write(InstallFolder, error))
        {
            MessageDialog::error(error);
            return;
        }
    }
    else
    {
        FolderMenu::Remove();
    }
    done(QDialog::Accepted);
    // The callbacks are optional, so both are tested. The target is unchanged, but passing it
    // through SetTargetFolder lets the main window handle it under the new settings.
    const QString target = TargetFolderText ? TargetFolderText() : QString();
    if (!target.isEmpty() && SetTargetFolder)
        SetTargetFolder(target);
}

void TForm5::Button2Click()
{
    if (m_settings.UseSkin != m_skinAtShow)
    {
        m_settings.UseSkin = m_skinAtShow;
        // Fires toggled, which stores the same flag once more and does no harm.
        CheckBox3->setChecked(m_skinAtShow);
    }
    done(QDialog::Rejected);
}

} // namespace ornivo
