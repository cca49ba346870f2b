#pragma once

#include <qcoro/qcorotask.h>

namespace tolvex::test {

// A test double of the app shell's user controller in the part it plays on the road: the
// guest sign-in that the backend client's HTTP 401 hook starts. It signs in as a guest when no
// session token is held (storing the token and the account), otherwise it refreshes the
// account. The real controller also refreshes messages and free time for the screens.
//
// While it lives it is the hook's target; the hook is cleared when it goes.
class UserControllerDouble {
public:
    UserControllerDouble();
    ~UserControllerDouble();
    UserControllerDouble(const UserControllerDouble&) = delete;
    UserControllerDouble& operator=(const UserControllerDouble&) = delete;

    // Completes once the sign-in or refresh has ended; never throws (a failure is logged).
    QCoro::Task<> loginGuest();

    int guestSignIns() const { return _guestSignIns; }

private:
    QCoro::Task<> _signInAsGuest();
    static QCoro::Task<> _refreshUser();

    int _guestSignIns = 0;
};

}  // namespace tolvex::test
