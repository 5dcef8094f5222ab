#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>

// The world header cipher of one connection, base of the per-build ciphers. Created disabled
// together with its world socket; the socket serialises every use under its send lock.
//
// Failure contract: enableEncryption() returns false when the keys could not be derived (a
// critical line names the step); the cipher is then off and unkeyed, and the caller must drop
// the connection rather than go on in clear. encrypt() and decrypt() return false when the
// cipher holds no usable key or a libcrypto step failed; the bytes are then not to be sent or
// trusted, and the cipher never falls back to clear on its own.
class WorldEncryptor : public QObject
{
    Q_OBJECT
public:
    static constexpr int SessionKeyLength = 40;

    ~WorldEncryptor() override;

    // Readable from any thread: a reader that sees true also sees the keys written before.
    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }

    // Enciphers outgoing header bytes in place, at the start of the packet's bytes.
    virtual bool encrypt(uchar *data, qint64 len) = 0;
    // Deciphers incoming header bytes in place, in stream order.
    virtual bool decrypt(uchar *data, qint64 len) = 0;

public slots:
    // Derives the keys from the 40-byte session key, restarts the cipher state and switches the
    // cipher on; again later, restarts with fresh keys. The cipher is off until this succeeds.
    virtual bool enableEncryption(const QByteArray &sessionkey) = 0;
    // Switches the cipher off (the connection is gone).
    virtual void disableEncryption() = 0;

protected:
    WorldEncryptor();

    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_release); }
    // False (with a critical line) for anything but a 40-byte session key.
    static bool acceptSessionKey(const QByteArray &sessionkey);

    std::atomic<bool> m_enabled{false};
};
