// A window written the old way: the door's check must find its four changes sent past the
// door (one typed into a console), and none of its reads. Not built; read by the check.
void Window::restart(const QString &name)
{
    auto *task = new SSHTaskEnBlock(relay, QStringLiteral("uvo restart ") + shellQuote(name), this, false);
    connection->addTask(task);
}

void Window::removeImages()
{
    const QString command = QStringLiteral("sysmgr -b delimg %1").arg(images);
    if (connection->runCommand(QString(), command) != 0)
        showError();
}

void Window::list()
{
    SSHTaskEnBlock task(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
    task.exec(connection);
    SSHTaskEnBlock processes(QString(),
                             QStringLiteral("ps -axww"), nullptr, false);
}

void Window::backup()
{
    queue(QStringLiteral("sysmgr -b backup %1").arg(partition), SLOT(done()));
}

void Window::generate()
{
    owner->openConsole(QStringLiteral("iftop -PNi em0"));
    owner->openConsole(RUVOWidget::addReadEnter(QStringLiteral("reporter_stats -v -d 2026-12-20")));
}
