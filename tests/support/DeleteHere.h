#pragma once

class QObject;

// Deletes an object from this thread even when it lives in another, running one: it is first
// brought into this thread by its own thread (waiting for that), so its old thread can no longer
// deliver a queued call or a packet to it while its destructors run. A running handler's links
// from its socket are cut first, as its stop cuts them (see DeleteHere.cpp for why). A handler
// that owns its worker thread then ends that thread from here. The object's thread must not be
// waiting on this one.
void deleteHere(QObject *object);
