#include "platform/errors.h"

#include <cerrno>
#include <new>

QString ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return SystemErrorText(ENOMEM);
    } catch (...) {
        return {};
    }
}
