#include "WorldAuthHandlerNotifier.h"

namespace {

// The verdict crosses from the network thread to the interface in queued relays.
const int registeredResponseCodes = qRegisterMetaType<ResponseCodes>("ResponseCodes");

} // namespace

WorldAuthHandlerNotifier::WorldAuthHandlerNotifier(QObject *parent, int role)
    : HandlerOrNotifier(parent, role)
{ }

WorldAuthHandlerNotifier::~WorldAuthHandlerNotifier()
{
    retireLifeGuard();
}
