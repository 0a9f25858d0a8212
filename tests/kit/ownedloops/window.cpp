// A window written the old way: the nested-loop check must find its eight loops run past the
// kit, and none of the five that run through it. Not built; read by the check.
void Window::askTheOldWay()
{
    if (QMessageBox::question(this, title, tr("Remove it?")) != QMessageBox::Yes)
        return;
    const QString name = QInputDialog::getText(this, title, tr("Name:"));
    const QString file = QFileDialog::getSaveFileName(this, tr("Save as"));
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.exec();
    auto *menu = new QMenu(this);
    menu->exec(QCursor::pos());
    QEventLoop loop;
    loop.exec();
    QCoreApplication::processEvents();
    const QColor colour = QColorDialog::getColor(Qt::red, this);
}

void Window::askTheKitsWay()
{
    if (OwnedMsgBox::question(this, title, tr("Remove it?")) != QMessageBox::Yes)
        return;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    execOwned(box);
    QEventLoop loop;
    waitOwned(loop, this);
    processEventsOwned(this);
    // QMessageBox::question(this, title, text) in a comment is no loop.
    change.exec();
}
