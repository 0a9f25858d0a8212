// A window written the old way: the local-write check must find its six named writes and
// opens, and none of the four that take the one writer, the checked open, a buffer or the
// null device; the save-dialog check its two save dialogs, not the kit's. Not built; read by
// the checks.
void Window::saveLog(const QString &name)
{
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(lines);
}

void Window::download(const QString &name)
{
    plink->setStandardOutputFile(name, QIODevice::Truncate);
    quiet->setStandardOutputFile(QProcess::nullDevice());
}

void Window::exportRows(const QString &name)
{
    std::ofstream stream(name.toStdString());
    FILE *f = fopen(QFile::encodeName(name).constData(), "w");
}

void Window::keepKey(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QFile::copy(key, name);
}

void Window::theNewWay(const QString &name)
{
    saveLocalFile(name, lines, LocalSave::UserFile);
    QFile in;
    QString why;
    openRegularFile(in, name, QIODevice::ReadOnly, &why);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
}

void Window::exportAs()
{
    const QString name = QFileDialog::getSaveFileName(this, caption);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString asked = askSaveFileName(this, caption, start, filter, suffix);
}
