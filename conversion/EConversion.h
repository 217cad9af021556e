// Exception base of the conversion library: the plain exceptions raised with the fixed messages
// of sessions, option models and their factories.
#pragma once

#include "platform/EBrannoch.h"

namespace conversion {

class EConversion : public EBrannoch {
 public:
  using EBrannoch::EBrannoch;
};

// The destination as a whole refuses rows (its server is gone, it is read-only or full, the
// user may not insert): no later row can succeed, so the item fails instead of logging every
// row as bad.
class EDestinationFailure : public EConversion {
 public:
  using EConversion::EConversion;
};

}  // namespace conversion
