// The ornivo executable: the application object, the windows, the message loop.
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/gui/Dialogs.h"
#include <QApplication>
#include <exception>

namespace
{

// The general error report: an error that escapes a handler is shown in a message box and
// the loop goes on.
class OrnivoApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try
        {
            return QApplication::notify(receiver, event);
        }
        catch (const std::exception& e)
        {
            ornivo::MessageBox::error(QString::fromLocal8Bit(e.what()));
        }
        catch (...)
        {
            ornivo::MessageBox::error(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    OrnivoApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ornivo"));
    app.setOrganizationName(QStringLiteral("Velmorant"));
    app.setApplicationVersion(QStringLiteral(ORNIVO_VERSION));
    try
    {
        ornivo::TOrnivoApp ornivo(app.arguments().mid(1));
        QObject::connect(&ornivo.Form1(), &ornivo::TForm1::Closed, &app, &QApplication::quit);
        ornivo.Form1().show();
        return app.exec();
    }
    catch (const std::exception& e)
    {
        ornivo::MessageBox::error(QString::fromLocal8Bit(e.what()));
    }
    catch (...)
    {
        ornivo::MessageBox::error(QStringLiteral("Unknown error"));
    }
    return 1;
}
