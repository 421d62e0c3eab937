/*
 * Sorts a caught exception by rethrowing it into a ladder of catch clauses, where the more
 * specific types must come first; RunGuarded catches everything the body throws and passes the
 * resulting Exception on for display.
 */
#include "ui/HandlerGuard.h"

#include <new>

#include "ui/MessageDisplay.h"

namespace korvel {

Exception AsException(std::exception_ptr caught)
{
    try {
        std::rethrow_exception(caught);
    } catch (const Exception& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Exception("Out of memory");
    } catch (const std::exception& e) {
        return Exception(e.what());
    } catch (...) {
        return Exception(UnexpectedErrorMessage);
    }
}

void RunGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        ShowException(AsException(std::current_exception()));
    }
}

}  // namespace korvel
