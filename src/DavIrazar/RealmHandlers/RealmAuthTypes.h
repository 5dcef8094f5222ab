#pragma once

#include <QMetaType>
#include <QtGlobal>

// The part of the server's logon challenge reply that follows the result byte, copied byte for
// byte. Numbers are little-endian. The offsets presuppose one byte of g and 32 of N; a reply
// with other lengths is refused before anything reads g, N or the salt.
struct sAuthLogonChallenge_S
{
    quint8 B[32];
    quint8 g_len;
    quint8 g[1];
    quint8 N_len;
    quint8 N[32];
    quint8 s[32];
    quint8 unk3[16];
};
static_assert(sizeof(sAuthLogonChallenge_S) == 115, "the block is copied byte for byte");

// The realm server's result byte (0 is success). The codes carry no names: their meaning for the
// client is the mapping in RealmAuthHandler::emitAuthError.
enum AuthResult : qint32 {};

Q_DECLARE_METATYPE(sAuthLogonChallenge_S)
Q_DECLARE_METATYPE(AuthResult)
