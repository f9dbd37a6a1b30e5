#include "GtkServedFiles.h"

#include <string>

#include "GtkFileJudge.h"
#include "ServedFiles.h"

namespace {

// For the context's lifetime, which is the process's.
FileJudge& Reader() {
  static FileJudge* judge = new FileJudge;
  return *judge;
}

void Serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = FileAddressOf(webkit_uri_scheme_request_get_uri(request));
  g_object_ref(request);
  Reader().Serve(uri, [request](const ServedFile& served) {
    if (served.Failure) {
      GError* error = ServedFileError(*served.Failure);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    } else {
      GBytes* bytes = g_bytes_new(served.Bytes.data(), served.Bytes.size());
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* response =
          webkit_uri_scheme_response_new(stream, static_cast<gint64>(served.Bytes.size()));
      webkit_uri_scheme_response_set_content_type(response, served.ContentType.c_str());
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(stream);
      g_bytes_unref(bytes);
    }
    g_object_unref(request);
  });
}

}  // namespace

void ServeLocalFiles(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kServedFileScheme, Serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As file: addresses are: loaded by local pages alone. Each such address
  // is an origin of its own (it names no host), so that a page's script
  // reads no other file, in a frame or by a request.
  webkit_security_manager_register_uri_scheme_as_local(security, kServedFileScheme);
}

GError* ServedFileError(LoadFailure why) {
  switch (why) {
    case LoadFailure::Missing:
      return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    case LoadFailure::NotPermitted:
      return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "the file may not be read");
    case LoadFailure::NotADocument:
      return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, "not a document");
    case LoadFailure::NoAnswer:
      return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the file system does not answer");
    case LoadFailure::NotLocal:
      return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "no file of this machine");
    case LoadFailure::Unreachable:
    case LoadFailure::Unreadable:
      break;
  }
  return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the file could not be read");
}
