// The Settings window driven like a user: Ok and Cancel through the real store file and the real
// folder-entry files in a temporary data folder.
#include "ExecLine.h"
#include "platform/FolderMenu.h"
#include "platform/gui/Dialogs.h"
#include "settings/Unit5.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace ornivo;

namespace
{

// Reads the file through a store of its own, so the result is what reached the disk and not what
// m_settings or m_store hold in memory. ReadSettings also fills the second object, which the tests
// here do not need.
TAppSettings storedSettings(const QString& storeFile)
{
    TSettingsStore store(storeFile);
    TAppSettings app;
    TStoredSettings rest;
    store.ReadSettings(app, rest);
    return app;
}

// Folders named here are on a CD or DVD.
struct FakeCdVolumes : platform::VolumeQuery
{
    // Matched as whole strings: with "/media/cdrom/x" listed, "/media/cdrom/x/" is not on a disc.
    // A test must list the path exactly as the window asks for it.
    QStringList CdFolders;
    bool isOnCd(const QString& path) const override { return CdFolders.contains(path); }
};

} // namespace

// QtTest calls init before and cleanup after each test function, and again for each data row, so
// every row gets a new folder, store and window. Tests click the real controls, then compare three
// places: m_settings in memory, the store file, and the entry files under the temporary data
// folder. Messages and file choices are answered ahead of the click, because a click returns only
// when its dialogs are done.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeCdVolumes m_volumes;
    std::unique_ptr<TSettingsStore> m_store;
    std::unique_ptr<TForm5> m_form;
    // The window works on this very object, so a test sees a click's effect here at once, and can
    // change it behind the window's back.
    TAppSettings m_settings;
    QString m_storeFile;
    QString m_install;
    // Read each time the window asks for the target, so a test may set it after init.
    QString m_target;
    // Only records what the window passes on; m_target stays as the test set it.
    QStringList m_setTargetCalls;

    // Not the opposite of menuAbsent: when some entry files exist and others do not, both return
    // false. A half-written or half-removed entry therefore fails whichever of the two a test
    // checks.
    bool menuPresent() const
    {
        for (const QString& p : FolderMenu::Paths())
            if (!QFileInfo::exists(p))
                return false;
        return true;
    }
    bool menuAbsent() const
    {
        for (const QString& p : FolderMenu::Paths())
            if (QFileInfo::exists(p))
                return false;
        return true;
    }

private Q_SLOTS:
    // The dialog answers and log are static and outlive a test, so they are cleared first. The
    // data folder must be redirected before any Ok, or the entry files would land in the real home
    // of whoever runs the tests.
    void init()
    {
        MessageDialog::clearNextAnswers();
        MessageDialog::keepLog();
        MessageDialog::log().clear();
        FileDialog::clearNextFileNames();
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("data")));
        m_storeFile = m_dir->filePath("config/Velmorant/Ornivo.reg");
        // The blank and the double quotes are there on purpose: the entry's Exec line must quote
        // them correctly to start the program. The closing slash matters too, since file names are
        // appended directly.
        m_install = m_dir->filePath("install dir \"x\"") + "/";
        QVERIFY(QDir().mkpath(m_install));
        // The probe takes the program's name, so the entry that Ok writes can really be run and
        // its arguments checked.
        QVERIFY(QFile::copy(ORNIVO_PROBE, m_install + "ornivo"));
        m_settings = TAppSettings{};
        m_store = std::make_unique<TSettingsStore>(m_storeFile);
        // Built after the settings are back at their defaults, since the controls show those
        // values from the start.
        m_form = std::make_unique<TForm5>(m_settings, *m_store);
        m_form->InstallFolder = m_install;
        m_target.clear();
        m_setTargetCalls.clear();
        m_volumes.CdFolders.clear();
        m_form->TargetFolderText = [this] { return m_target; };
        m_form->SetTargetFolder = [this](const QString& t) { m_setTargetCalls << t; };
        m_form->Volumes = &m_volumes;
    }
    void cleanup()
    {
        // An answer still waiting means that a message the test expected never appeared.
        QCOMPARE(MessageDialog::pendingAnswers(), 0);
        // The window was given a reference to the store, so it goes first; the folder with the
        // files of both goes last.
        m_form.reset();
        m_store.reset();
        m_dir.reset();
    }

    void controlsAndCaptions()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(m_form->PageControl1->tabText(0), QStringLiteral("General"));
        QCOMPARE(m_form->PageControl1->tabText(1), QStringLiteral("Results' Save Path "));
        QCOMPARE(m_form->CheckBox2->text(),
                 QStringLiteral("Integrated with file manager context menu"));
        QCOMPARE(m_form->CheckBox1->text(),
                 QStringLiteral("Auto set results' filename by target directory Name"));
        QCOMPARE(m_form->CheckBox3->text(), QStringLiteral("Use skin"));
        QCOMPARE(m_form->BitBtn1->toolTip(), QStringLiteral("Select a folder"));
        QCOMPARE(m_form->Label1->text(), QStringLiteral("Default Save Results Path :"));
        QVERIFY(m_form->Button1->font().bold() && m_form->Button2->font().bold());
        // A child of a hidden window is never visible, so without this call the check on CheckBox3
        // would pass even if the box were not hidden.
        m_form->show();
        QVERIFY(!m_form->CheckBox3->isVisible());
        QVERIFY(m_form->CheckBox1->isChecked() && m_form->CheckBox2->isChecked());
        QVERIFY(m_form->RadioButton2->isChecked());
        QCOMPARE(m_form->size(), QSize(332, 326));
        // At the fixed window size a caption wider than its box would be cut off; sizeHint gives
        // the width the text needs in the current font.
        for (QWidget* w :
             {static_cast<QWidget*>(m_form->CheckBox1), static_cast<QWidget*>(m_form->CheckBox2)})
            QVERIFY2(w->width() >= w->sizeHint().width(),
                     qPrintable(QStringLiteral("caption cut off: %1 < %2")
                                    .arg(w->width())
                                    .arg(w->sizeHint().width())));
        // A first start with the menu setting on creates no entry until Ok.
        QVERIFY(menuAbsent());

        // Pictures of both tabs for a person to look at, kept in the test's own home.
        const QString shots = qEnvironmentVariable("ORNIVO_TEST_HOME", m_dir->path());
        QVERIFY(QDir().mkpath(shots));
        QVERIFY(m_form->grab().save(shots + "/ornivo-settings-general.png"));
        // grab draws the current page only, so the tab has to change before the second picture.
        m_form->PageControl1->setCurrentIndex(1);
        QVERIFY(m_form->grab().save(shots + "/ornivo-settings-savepath.png"));
    }

    // No Ok is pressed here: each click must change m_settings by itself. Both boxes start
    // checked, so one click turns each off.
    void controlsWriteThroughAtOnce()
    {
        m_form->CheckBox1->click();
        QVERIFY(!m_settings.AutoResultsName);
        m_form->CheckBox2->click();
        QVERIFY(!m_settings.ExplorerMenu);
        m_form->RadioButton1->click();
        QCOMPARE(m_settings.SavePathMode, int(AlwaysLastSavePath));
        m_form->RadioButton3->click();
        QCOMPARE(m_settings.SavePathMode, int(AlwaysDefaultSavePath));
        m_form->Edit1->setText("/typed/not/taken");
        QVERIFY(m_settings.DefaultSavePath.isEmpty()); // only the folder button and Ok set it

        TAppSettings loaded;
        loaded.AutoResultsName = false;
        loaded.SavePathMode = AlwaysDefaultSavePath;
        loaded.DefaultSavePath = "/srv/lists/";
        // Assigned into the same object the window refers to. The controls follow only when
        // SyncFromSettings is called, which also replaces the text typed above.
        m_settings = loaded;
        m_form->SyncFromSettings();
        QVERIFY(!m_form->CheckBox1->isChecked());
        QVERIFY(m_form->RadioButton3->isChecked());
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("/srv/lists/"));
    }

    // For "blanks around", "  /srv/out \t" is trimmed to "/srv/out" in the field and stored as
    // "/srv/out/". A path that already ends with a slash, the root included, gets no second one.
    // An empty target means that SetTargetFolder must not be called.
    void okStoresWritesEntryAndFollowsTarget_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("target");
        QTest::newRow("blanks around") << "  /srv/out \t"
                                       << "/srv/out"
                                       << "/srv/out/"
                                       << "/home/me";
        QTest::newRow("already ends with slash") << "/srv/out/"
                                                 << "/srv/out/"
                                                 << "/srv/out/"
                                                 << "";
        QTest::newRow("root") << "/"
                              << "/"
                              << "/"
                              << "/data";
        QTest::newRow("short name keeps its slash") << "/a"
                                                    << "/a"
                                                    << "/a/"
                                                    << "";
        QTest::newRow("empty with other mode") << "   "
                                               << ""
                                               << ""
                                               << "/x";
    }
    void okStoresWritesEntryAndFollowsTarget()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        m_target = target;
        // Chosen so that the row with an empty path is accepted; with RadioButton3 the same input
        // is refused, as okWithDefaultModeAndNoPathStaysOpen shows.
        m_form->RadioButton1->click();
        m_form->show();
        m_form->Edit1->setText(typed);
        m_form->Button1->click();

        QTEST(m_form->Edit1->text(), "shown");
        QTEST(m_settings.DefaultSavePath, "stored");
        QVERIFY(!m_form->isVisible());
        QVERIFY(MessageDialog::log().empty());
        const TAppSettings stored = storedSettings(m_storeFile);
        QTEST(stored.DefaultSavePath.isEmpty() ? QString() : stored.DefaultSavePath, "stored");
        QCOMPARE(stored.SavePathMode, int(AlwaysLastSavePath));
        QCOMPARE(m_setTargetCalls, target.isEmpty() ? QStringList{} : QStringList{target});

        // The entry now starts the executable in InstallFolder with the folder whole.
        QVERIFY(menuPresent());
        const QString folder = m_dir->filePath("a \"b\" c");
        QVERIFY(QDir().mkpath(folder));
        // The value is read raw, unescaped and then expanded for the folder. Exactly two arguments
        // must come out, program and folder, though both paths contain blanks and quotes.
        const QString exec = testexec::unescapeValue(testexec::rawValue(
            FolderMenu::ServiceMenuPath(), "Desktop Action buildFileList", "Exec"));
        const auto args = testexec::expandExec(exec, folder);
        QVERIFY(args && args->size() == 2);
        QCOMPARE(args->first(), m_install + "ornivo");
        QCOMPARE(testexec::runProbe(args->first(), args->mid(1), m_dir->filePath("probe.out")),
                 QStringList{folder});
    }

    // The refusal must come before any side effect: neither the store file nor the entry is
    // written, and the target is not passed on although one is set.
    void okWithDefaultModeAndNoPathStaysOpen()
    {
        m_form->RadioButton3->click();
        m_form->show();
        m_form->Edit1->setText(" \t ");
        m_target = "/home/me";
        MessageDialog::setNextAnswer(MessageDialog::Ok);
        m_form->Button1->click();

        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log()[0].text,
                 QStringLiteral("The Default Save Path has not been configued."));
        QCOMPARE(MessageDialog::log()[0].caption, QStringLiteral("Information"));
        QCOMPARE(m_form->Edit1->text(), QString());
        // No test step changed the tab, so the move from 0 to 1 is the window's own.
        QCOMPARE(m_form->PageControl1->currentIndex(), 1);
        QVERIFY(m_form->isVisible());
        QVERIFY(!QFile::exists(m_storeFile));
        QVERIFY(menuAbsent());
        QVERIFY(m_setTargetCalls.isEmpty());
    }

    // Ok hides the window, hence the show before each round: the first creates the entry, the
    // second removes it, the third finds it already gone.
    void okWithMenuOffRemovesEntry()
    {
        m_form->show();
        m_form->Button1->click();
        QVERIFY(menuPresent());
        m_form->show();
        m_form->CheckBox2->click();
        m_form->Button1->click();
        QVERIFY(menuAbsent());
        QVERIFY(!storedSettings(m_storeFile).ExplorerMenu);
        m_form->show();
        m_form->Button1->click(); // nothing to delete: no error
        QVERIFY(MessageDialog::log().empty());
    }

    void okReportsEntryFailureAndStaysOpen()
    {
        QVERIFY(QDir().mkpath(m_dir->filePath("data")));
        // A plain file stands where a folder is needed, so the entry cannot be created below it.
        // Unlike a missing permission, this stops root as well.
        QFile blocker(m_dir->filePath("data/nautilus"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_target = "/home/me";
        // Turns off a setting that is on by default, so the last check can tell a written store
        // from an untouched one.
        m_form->CheckBox1->click();
        m_form->show();
        MessageDialog::setNextAnswer(MessageDialog::Ok);
        m_form->Button1->click();

        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log()[0].icon, MessageDialog::Critical);
        QVERIFY(MessageDialog::log()[0].text.contains("nautilus"));
        QVERIFY(m_form->isVisible());
        // The target is passed on only after the entry succeeds, so a failure leaves it alone.
        QVERIFY(m_setTargetCalls.isEmpty());
        QVERIFY(menuAbsent());
        QVERIFY(!storedSettings(m_storeFile).AutoResultsName); // stored before the entry failed
    }

    void cancelKeepsEditsButStoresNothing()
    {
        m_form->show();
        m_form->Button1->click(); // stored once with the defaults
        const QByteArray before = [this]
        {
            QFile f(m_storeFile);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        m_form->show();
        // Set directly, as a user cannot reach the hidden box. It is the one edit that Cancel
        // takes back; the others stay in memory.
        m_form->CheckBox3->setChecked(true); // the hidden skin box
        m_form->CheckBox1->click();
        m_form->CheckBox2->click();
        m_form->RadioButton1->click();
        m_form->Edit1->setText("/typed");
        m_form->Button2->click();

        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_settings.UseSkin);
        QVERIFY(!m_form->CheckBox3->isChecked());
        QVERIFY(!m_settings.AutoResultsName);
        QVERIFY(!m_settings.ExplorerMenu);
        QCOMPARE(m_settings.SavePathMode, int(AlwaysLastSavePath));
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("/typed"));
        QFile f(m_storeFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte by byte, so even a rewrite with other contents is noticed. Memory and disk
        // now differ: AutoResultsName is false in m_settings and still true in the file.
        QCOMPARE(f.readAll(), before);
        QVERIFY(menuPresent()); // untouched
        QVERIFY(storedSettings(m_storeFile).AutoResultsName);
        QVERIFY(m_setTargetCalls.isEmpty());
    }

    // An empty "picked" is a cancelled dialog. "path" is expected in both the setting and the
    // field: "/srv/my lists" gains a slash, "/" does not, and a cancelled or refused choice leaves
    // "/before/".
    void folderButton_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("onCd");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "" << false << "/before/"
                                   << "";
        QTest::newRow("on a disc") << "/media/cdrom/x" << true << "/before/"
                                   << "The Save folder is CDROM.";
        QTest::newRow("plain folder") << "/srv/my lists" << false << "/srv/my lists/"
                                      << "";
        QTest::newRow("root unchanged") << "/" << false << "/"
                                        << "";
    }
    void folderButton()
    {
        QFETCH(QString, picked);
        QFETCH(QString, message);
        QFETCH(bool, onCd);
        m_settings.DefaultSavePath = "/before/";
        m_form->SyncFromSettings();
        if (onCd)
            m_volumes.CdFolders << picked;
        FileDialog::setNextFileName(picked);
        // Queued only for rows that expect a message, since cleanup fails on an answer left over.
        if (!message.isEmpty())
            MessageDialog::setNextAnswer(MessageDialog::Ok);
        m_form->BitBtn1->click();

        QTEST(m_settings.DefaultSavePath, "path");
        QTEST(m_form->Edit1->text(), "path");
        QCOMPARE(MessageDialog::log().empty() ? QString() : MessageDialog::log()[0].text, message);
        QVERIFY(!QFile::exists(m_storeFile)); // nothing stored yet
    }

    void remembersTabAndModality()
    {
        QCOMPARE(m_form->PageControl1->currentIndex(), 0);
        m_form->ShowSettings(true); // while building: returns at once, not modal
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->isModal());
        m_form->PageControl1->setCurrentIndex(1);
        m_form->Button2->click();

        bool wasModal = false;
        // No tab has this index, so the test fails if the timer's function never ran.
        int tab = -1;
        // Must be set before the blocking call below. It fires inside the dialog's own event loop,
        // the only time modality can be seen, and its click on Cancel is what lets ShowSettings
        // return.
        QTimer::singleShot(0, m_form.get(),
                           [&]
                           {
                               wasModal = m_form->isModal() && m_form->isVisible();
                               tab = m_form->PageControl1->currentIndex();
                               m_form->Button2->click();
                           });
        m_form->ShowSettings(false); // blocks until Cancel
        QVERIFY(wasModal);
        QCOMPARE(tab, 1);
        QVERIFY(!m_form->isVisible());
    }
};

// Supplies main with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
