// One row of the device list: what the window knows of a device, in typed fields. The columns
// (list_columns.h) say how each field is shown and how it sorts.
#pragma once

#include <QString>
#include <QtGlobal>

struct DEVICE_ROW {
    // The texts first and the small fields last, so that no padding sits between them: a burst
    // keeps thousands of rows.
    QString name;
    QString ip;
    QString mac; // the row's key
    QString model;
    QString brand;
    QString adapter;     // the local adapter it was reached through; empty when not known
    QString adapterKind; // what kind of adapter that is, in words; empty when not known
    // Several devices answered with this MAC in the latest pass: the cue's tooltip, naming their
    // addresses. Empty for one device.
    QString duplicateCue;
    // The open site plan's view of the device (empty while none is open): its label and location,
    // and its state in the check of the last completed pass (a SiteState; -1 when it has none). A
    // planned device that was not seen has a row of its own, `missing`, that no command acts on.
    QString label;
    QString location;
    // When the device answered first and last (milliseconds since the epoch, UTC), and the number
    // of the last pass it answered in.
    qint64 firstSeenMs = 0;
    qint64 lastSeenMs = 0;
    int lastPass = 0;
    int number = 0; // the No. column: the row's place when the list was last sorted, or its arrival
    int port = 0;   // the web port
    qint8 check = -1;
    bool missing = false;
    bool foreign = false; // outside this computer's subnet: drawn in italics
    bool stale = false;   // missed several passes of watch mode: drawn greyed

    bool operator==(const DEVICE_ROW&) const = default;
};
