/*
 * Holds the one explicit instantiation promised by the header's extern template.
 */
#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"

template class Vantorel::Commands::CommandObjectWriteHandler<Vantorel::UDP::BareFraming>;
