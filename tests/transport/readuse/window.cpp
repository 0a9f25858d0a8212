// A window written the old way: the read-use check must find its three reads whose output
// is used without a look at their end, and neither of the two that look. Not built; read by
// the check.
bool Window::offersGeneration()
{
    SSHTaskEnBlock usage(QString(), QStringLiteral("sysmgr"), this, false);
    usage.exec(connection);
    bool offered = false;
    for (const QString &line : usage.output())
        offered = offered || line.contains(QLatin1String("applycfg"));
    return offered;
}

QString Window::title()
{
    auto *read = new SSHTaskEnBlock(QString(), QStringLiteral("bootmgr"), this, false);
    read->exec(connection);
    return read->output().value(0);
}

bool Window::changed(const QString &path)
{
    auto digest = runRead(connection, QStringLiteral("md5 -q ") + shellQuotePath(path));
    return digest->output().value(0) != known;
}

QStringList Window::listing()
{
    SSHTaskEnBlock list(QString(), QStringLiteral("ls -1"), this, false);
    list.exec(connection);
    if (!list.exited())
        return {};
    return list.output();
}

QStringList Window::backups()
{
    SSHTaskEnBlock list(QString(), QStringLiteral("sysmgr -b backups"), this, false);
    list.exec(connection);
    if (const std::optional<QStringList> answer = list.successfulAnswer())
        return *answer;
    throw Lost(list.noAnswerText(QStringLiteral("sysmgr -b backups")));
}
