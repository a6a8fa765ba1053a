/*
 * Sorts a stored exception into the failure kinds by throwing it again and seeing which handler
 * takes it; a type without a handler ends as other.
 */
#include "recording/model_download_failure.h"

#include "cloud/http/http_exchange.h"
#include "recording/model_download_repo.h"
#include "recording/part_file_writer.h"

ModelDownloadFailure modelDownloadFailureOf(const std::exception_ptr& error) {
  // Rethrowing an empty pointer is undefined behaviour, so it is answered first.
  if (!error) return ModelDownloadFailure::other;
  try {
    std::rethrow_exception(error);
  } catch (const HttpTransportException&) {
    return ModelDownloadFailure::offline;
  } catch (const NotEnoughStorageException&) {
    return ModelDownloadFailure::noSpace;
  } catch (const ModelDownloadError& e) {
    return e.kind() == ModelDownloadError::Kind::incomplete ? ModelDownloadFailure::incomplete
                                                            : ModelDownloadFailure::refused;
  } catch (const DamagedModelError&) {
    return ModelDownloadFailure::incomplete;
  } catch (const FileSystemError& e) {
    // A disk that fills up during the writing counts like one found too small beforehand.
    return e.isDiskFull() ? ModelDownloadFailure::noSpace : ModelDownloadFailure::other;
  } catch (...) {
    return ModelDownloadFailure::other;
  }
}
