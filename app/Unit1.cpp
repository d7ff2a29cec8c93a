#include "app/Unit1.h"

#include "app/AppContext.h"
#include "app/HistoryLineEdit.h"
#include "app/TypedPaths.h"
#include "base/PathTerms.h"
#include "buildrun/BuildTexts.h"
#include "engine/BuildOptions.h"
#include "platform/FolderMenu.h"
#include "platform/PathKind.h"
#include "platform/UserPaths.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Shell.h"
#include "platform/gui/WindowPlacement.h"
#include "settings/ResultsShortcuts.h"
#include "settings/Unit5.h"
#include "views/Unit2.h"
#include "views/Unit3.h"
#include "views/Unit4.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace ornivo
{

QString BrowseForFolder(const QString& title, const QString& startFolder)
{
    return FileDialog::getExistingDirectory(nullptr, title, startFolder);
}

TForm1::TForm1(TAppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ornivo"));
    BuildControls();
    WireControls();
    // A keyboard user starts where the work starts: in the target folder box (the first control
    // in creation order is a check box of its row).
    ComboBox3->setFocus(Qt::OtherFocusReason);
    m_ctx.Ui.attach(this, &m_ctx.Run);
    CentreWhenShown(
        this, [this] { return DesktopArea(this); }, false); // centred on the desktop at start
    Timer1->start();
    // While another running instance holds the store, the windows are still painted and
    // their timers run; input waits until the store is read.
    m_ctx.Store.Waiting = []
    { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    m_ctx.InstallFolder = m_ctx.Store.ReadInstallFolder();
}

TForm1::~TForm1()
{
    m_ctx.Ui.attach(nullptr, nullptr);
}

void TForm1::WireControls()
{
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(ComboBox3, &QComboBox::activated, this,
            [this]
            {
                // Only a choice from the list: a typed text equal to an item is no pick.
                const auto* edit = dynamic_cast<const HistoryLineEdit*>(ComboBox3->lineEdit());
                if (!edit || !edit->Editing())
                    ComboBox3Select();
            });
    connect(CheckBox7, &QCheckBox::toggled, this, &TForm1::CheckBox7Click);
    connect(CheckBox13, &QCheckBox::toggled, this, &TForm1::CheckBox13Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    ComboBox3->installEventFilter(this);
    ComboBox4->installEventFilter(this);
    ComboBox3->lineEdit()->installEventFilter(this);
    ComboBox4->lineEdit()->installEventFilter(this);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &TForm1::Button2Click);
}

bool TForm1::Building() const
{
    return m_ctx.Ui.building();
}

// Start-up load on the first and only tick; all five windows exist by now.
void TForm1::Timer1Timer()
{
    Timer1->stop();
    TStoredSettings stored = StoredSettings();
    bool shown = false;
    auto showHistories = [&]
    {
        shown = true;
        m_ctx.Ui.setHistory(Field::TargetFolder, stored.TargetFolderHistory, 0);
        m_ctx.Ui.setHistory(Field::ResultsFile, stored.ResultsFileHistory, 0);
        QCoreApplication::processEvents();
    };
    m_loading = true;
    const bool loaded = m_ctx.Store.ReadSettings(m_ctx.AppSettings, stored, showHistories);
    m_loading = false;
    if (!shown)
    { // a history value of the wrong kind: what was read stays listed, nothing selected
        m_ctx.Ui.setHistory(Field::TargetFolder, stored.TargetFolderHistory, -1);
        m_ctx.Ui.setHistory(Field::ResultsFile, stored.ResultsFileHistory, -1);
    }
    ApplyStoredOptions(stored.Options);
    if (m_ctx.Form5)
        m_ctx.Form5->SyncFromSettings();
    if (m_closeAfterLoad)
    {
        m_closeAfterLoad = false;
        close();
        return;
    }
    // A store that could not be read was moved aside: the user learns where it went.
    if (const QString notice = m_ctx.Store.TakeNotice(); !notice.isEmpty())
        MessageDialog::information(notice);
    if (!loaded)
        return; // a failed load skips the command line too
    // A folder named relative to where the program was started, as a shell user gives it.
    const QString folder = platform::AbsoluteFromWorkingFolder(
        FolderMenu::FolderFromArgument(m_ctx.Arguments.value(0)));
    if (platform::KindOfPath(folder) == platform::PathKind::Folder) // by its bytes
        SetTargetFolder(folder);
}

TStoredSettings TForm1::StoredSettings() const
{
    TStoredSettings s;
    s.TargetFolderHistory = m_ctx.Ui.history(Field::TargetFolder);
    s.ResultsFileHistory = m_ctx.Ui.history(Field::ResultsFile);
    s.Options = m_ctx.Ui.options();
    s.Options.OtherTypes = Edit3->text(); // as typed, untrimmed
    s.Options.NamePatterns = Edit4->text();
    return s;
}

void TForm1::ApplyStoredOptions(const TBuildOptions& o)
{
    const std::pair<QCheckBox*, bool> flags[] = {
        {CheckBox2, o.ImageFiles},        {CheckBox1, o.MediaFiles},
        {CheckBox3, o.DocumentFiles},     {CheckBox5, o.ProgramFiles},
        {CheckBox11, o.WholeWord},        {CheckBox18, o.CaseSensitive},
        {CheckBox4, o.ShowSize},          {CheckBox7, o.ShowDate},
        {CheckBox12, o.FolderInfo},       {CheckBox6, o.IncludeWebFolders},
        {CheckBox10, o.SkipEmptyFolders}, {CheckBox17, o.SkipReadOnly},
        {CheckBox15, o.SkipSystem},       {CheckBox16, o.SkipHidden}};
    for (const auto& [box, on] : flags)
        box->setChecked(on);
    Edit3->setText(o.OtherTypes);
    Edit4->setText(o.NamePatterns);
    ComboBox1->setCurrentIndex(o.DateKind); // an index of no item leaves no selection
    ComboBox2->setCurrentIndex(o.FolderMark);
    CheckBox7Click();
}

void TForm1::SetTargetFolder(const QString& folder)
{
    ComboBox3->setEditText(folder);
    const TNamingResult r = DeriveResultsPath(folder, ComboBox4->currentText(), m_ctx.AppSettings,
                                              m_ctx.Run.LastSavePath,
                                              m_ctx.Ui.history(Field::ResultsFile), *m_ctx.Volumes);
    ComboBox4->setEditText(r.ResultsText);
    ApplyNamingMessage(r.Message);
}

void TForm1::ApplyNamingMessage(const QString& message)
{
    if (!message.isEmpty())
        MessageDialog::information(message);
}

void TForm1::BitBtn1Click()
{
    if (Building())
        return;
    const QString folder = BrowseForFolder(QStringLiteral("Select a folder"),
                                           PickerStartFolder(ComboBox3->currentText(), false));
    if (!folder.isEmpty())
        SetTargetFolder(folder);
}

void TForm1::BitBtn2Click()
{
    if (Building())
        return;
    const QString path = m_ctx.Ui.chooseResultsFile();
    if (!path.isEmpty())
        ComboBox4->setEditText(path);
}

void TForm1::ComboBox3Select()
{
    const QString text = PathAsTyped(ComboBox3->currentText());
    if (!text.isEmpty() && platform::KindOfPath(text) == platform::PathKind::Folder) // by its bytes
        SetTargetFolder(text);
    else
        MessageDialog::information(QLatin1String(msg::kTargetMissing));
}

void TForm1::HistoryKeyDown(QComboBox* box)
{
    const int index = box->currentIndex();
    if (index < 0)
        return;
    // The field keeps its text; only the list entry goes.
    const QString text = box->currentText();
    const int cursor = box->lineEdit()->cursorPosition();
    box->removeItem(index);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    box->lineEdit()->setCursorPosition(cursor);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
    {
        // A key typed into the field arrives at the combo box, which hands it to its line edit
        // without passing filters; a key sent to the line edit itself arrives there only.
        if (watched == ComboBox3 || watched == ComboBox3->lineEdit())
            HistoryKeyDown(ComboBox3);
        else if (watched == ComboBox4 || watched == ComboBox4->lineEdit())
            HistoryKeyDown(ComboBox4);
    }
    return QWidget::eventFilter(watched, event); // the key is not consumed
}

void TForm1::CheckBox7Click()
{
    ComboBox1->setEnabled(CheckBox7->isChecked());
}

void TForm1::CheckBox13Click()
{
    if (!CheckBox13->isChecked())
        return;
    const QString text = PathAsTyped(ComboBox4->currentText());
    ComboBox4->setEditText(text);
    const QString refusal = AppendRefusal(text);
    if (refusal.isEmpty())
        return;
    MessageDialog::information(refusal);
    ComboBox4->setFocus();
    CheckBox13->setChecked(false);
}

void TForm1::SpeedButton1Click()
{
    m_ctx.Run.Run();
}

void TForm1::SpeedButton2Click()
{
    if (!Building())
    {
        close();
        return;
    }
    if (MessageDialog::question(QLatin1String(msg::kAskStop), QLatin1String(msg::kStopConfirmation))
        == MessageDialog::Yes)
        m_ctx.Run.RequestStop();
}

void TForm1::SpeedButton3Click()
{
    const TShortcut s = OpenResultsFolder(PathAsTyped(ComboBox4->currentText()));
    switch (s.Action)
    {
    case TShortcut::ShowFileInFolder:
        Shell::showFileInFolder(s.Text);
        break;
    case TShortcut::OpenFolder:
        Shell::openFolder(s.Text);
        break;
    default:
        MessageDialog::information(s.Text);
        break;
    }
}

void TForm1::SpeedButton8Click()
{
    const TShortcut s = OpenResultsFile(PathAsTyped(ComboBox4->currentText()));
    if (s.Action == TShortcut::OpenFile)
        Shell::openFile(s.Text);
    else
        MessageDialog::information(s.Text);
}

void TForm1::SpeedButton4Click()
{
    if (Building())
        return;
    ExportPicture(m_ctx.Ui);
}

void TForm1::SpeedButton5Click()
{
    if (m_ctx.Form5)
        m_ctx.Form5->ShowSettings(Building());
}

void TForm1::SpeedButton6Click()
{
    const TNamingResult r =
        UseLastSavePath(PathAsTyped(ComboBox4->currentText()), m_ctx.Run.LastSavePath,
                        m_ctx.Ui.history(Field::ResultsFile), *m_ctx.Volumes);
    ComboBox4->setEditText(r.ResultsText);
    ApplyNamingMessage(r.Message);
}

void TForm1::SpeedButton7Click()
{
    const TNamingResult r = UseDefaultSavePath(PathAsTyped(ComboBox4->currentText()),
                                               m_ctx.AppSettings.DefaultSavePath);
    ComboBox4->setEditText(r.ResultsText);
    ApplyNamingMessage(r.Message);
}

void TForm1::Button1Click()
{
    if (!m_ctx.Form2)
        return;
    if (Building())
        m_ctx.Form2->show();
    else
        m_ctx.Form2->exec();
}

void TForm1::Button2Click()
{
    if (!m_ctx.Form3)
        return;
    m_ctx.Form3->show();
    m_ctx.Form3->raise();
    m_ctx.Form3->activateWindow();
}

bool TForm1::FormClose()
{
    QString error;
    if (m_ctx.Store.WriteSettings(StoredSettings(), &error))
        return true;
    if (!m_settingsWriteFailed) // shown once; the user has been told where it stands
        MessageDialog::error(error);
    return false;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_loading)
    {
        m_closeAfterLoad = true;
        return;
    }
    if (m_ctx.Form4 && m_ctx.Form4->isVisible())
    { // the viewer goes first, with its own question
        m_ctx.Form4->close();
        return;
    }
    if (Building())
    {
        // The walk runs nested in this window's event loop; closing under it would pull the
        // window from beneath the running build. Offer to stop it instead.
        SpeedButton2Click();
        return;
    }
    // A store that cannot be written would refuse every close: the first failure is shown and
    // keeps the window open; the next request tries once more and ends the application anyway.
    if (!FormClose() && !m_settingsWriteFailed)
    {
        m_settingsWriteFailed = true;
        return;
    }
    event->accept();
    Q_EMIT Closed();
}

} // namespace ornivo
