/*
 * Creates the windows around the shared context and links them through pointers and callbacks. The
 * main window comes first because its constructor fills InstallFolder, which the settings window
 * receives later. Teardown clears the context's pointers before it destroys the windows.
 */
#include "app/OrnivoApp.h"

#include "app/Unit1.h"
#include "settings/Unit5.h"
#include "views/Unit2.h"
#include "views/Unit3.h"
#include "views/Unit4.h"
#include <QApplication>
#include <QComboBox>
#include <QIcon>

namespace ornivo
{

TOrnivoApp::TOrnivoApp(const QStringList& arguments, const QString& storePath)
    : m_ctx(storePath)
{
    m_ctx.Arguments = arguments;
    // One icon for every window, message boxes and pickers included.
    QIcon icon;
    for (const char* size : {"32", "64", "128"})
        icon.addFile(QStringLiteral(":/icons/ornivo-%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    m_form1 = std::make_unique<TForm1>(m_ctx);
    auto* about = new TForm2;
    m_form2.reset(about);
    auto* help = new TForm3;
    m_form3.reset(help);
    auto* viewer = new TForm4;
    m_form4.reset(viewer);
    auto* settings = new TForm5(m_ctx.AppSettings, m_ctx.Store);
    settings->Volumes = m_ctx.Volumes.get();
    m_form5.reset(settings);
    // The context only borrows these pointers; the unique_ptr members own the windows.
    m_ctx.Form2 = about;
    m_ctx.Form3 = help;
    m_ctx.Form4 = viewer;
    m_ctx.Form5 = settings;

    TForm1* main = m_form1.get();
    // Capturing this and main is sound because the destructor removes the viewer and the settings
    // window before the main one.
    viewer->OnLastSavePath = [this](const QString& folder) { m_ctx.Run.LastSavePath = folder; };
    viewer->OnAbout = [main] { main->Button1Click(); };
    settings->TargetFolderText = [main] { return main->ComboBox3->currentText(); };
    settings->SetTargetFolder = [main](const QString& folder) { main->SetTargetFolder(folder); };
    settings->InstallFolder = m_ctx.InstallFolder;
    help->CentreOver = main;
    settings->CentreOver = main;
}

TOrnivoApp::~TOrnivoApp()
{
    // Secondary windows refer to the main window's callbacks; they go first.
    m_ctx.Form2 = nullptr;
    m_ctx.Form3 = nullptr;
    m_ctx.Form4 = nullptr;
    m_ctx.Form5 = nullptr;
    m_form5.reset();
    m_form4.reset();
    m_form3.reset();
    m_form2.reset();
    // TForm1's destructor detaches itself from m_ctx.Ui, so the context must still exist here; as
    // a member it outlives this body.
    m_form1.reset();
}

} // namespace ornivo
