// Not built: the lossy conversions the client's sources must not hold, each once, for the
// check to find (test_conversions.cpp).
void fixture(QString text, QChar c, QPlainTextEdit *edit, QTextCodec *codec)
{
    send(text.toLatin1());
    send(c.toLatin1());
    send(codec->fromUnicode(text));
    send(QStringEncoder(QStringEncoder::Latin1)(text));
    send(to8bit(text));
    send(toEightBit(text));
    send(edit->toPlainText());
    // Words in a comment are no conversion: text.toLatin1()
}
