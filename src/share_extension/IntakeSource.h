#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velbrook {

// One item handed to the share tool (one command-line argument), as the intake reads
// it. Tests supply their own items.
class IntakeSource {
public:
    virtual ~IntakeSource() = default;

    // The content types the item is offered as, most specific first; empty when the
    // item is not a local file.
    virtual QStringList typeIdentifiers() const = 0;

    // The name the file was shared under, for people to read; may be empty.
    virtual QString fileName() const = 0;

    // The file's absolute path as the file system names it: bytes, which need not be
    // UTF-8. Empty when the item names no local file. Asked once, when the intake
    // loads the item.
    virtual QByteArray filePath() = 0;

    // The intake has read `bytes` of the file so far and is about to read on. Called on
    // the thread that copies, between two reads; tests change the file here.
    virtual void copying(qint64 /*bytes*/) {}
};

} // namespace velbrook
