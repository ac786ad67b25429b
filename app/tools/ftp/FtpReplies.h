/*
 * Each constant is a whole reply line without its line end, beginning with its three-digit reply
 * code. As inline variables they give one instance to every file that includes this header.
 */
#pragma once
// The reply texts that more than one part of the FTP server sends, spelled once.

#include <QString>

namespace ftp {

inline const QString kReplyOkay = QStringLiteral("200 Command okay.");
inline const QString kReplyAboutToOpen = QStringLiteral("150 File status okay; about to open data connection.");
inline const QString kReplyClosing = QStringLiteral("226 Closing data connection.");
inline const QString kReplyFileActionOkay = QStringLiteral("250 Requested file action okay, completed.");
inline const QString kReplyPending = QStringLiteral("350 Requested file action pending further information.");
inline const QString kReplyCannotOpen = QStringLiteral("425 Can't open data connection.");
inline const QString kReplyStalled = QStringLiteral("426 Connection closed; transfer aborted.");
// Both 451 replies share a code but differ in text: one is for a general local error, the other
// for data that could not be written to the file.
inline const QString kReplyLocalError = QStringLiteral("451 Requested action aborted: local error in processing.");
inline const QString kReplyWriteFailed = QStringLiteral("451 Requested action aborted. Could not write data to file.");
inline const QString kReplyNotImplemented = QStringLiteral("502 Command not implemented.");
inline const QString kReplyFileUnavailable = QStringLiteral("550 Requested action not taken; file unavailable.");

} // namespace ftp
