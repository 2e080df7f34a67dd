#pragma once

namespace kestrova::testing {

// QCoro's Task moves from any named value handed to co_return, members and
// captured references included. A fake that answers with the same value on
// every call returns a copy of it instead.
template <typename T>
T copyOf(const T &value)
{
    return value;
}

} // namespace kestrova::testing
