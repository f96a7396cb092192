/*
 * Carries out HTTP requests and URL work over libcurl, with TLS through OpenSSL. Perform builds
 * one easy handle from a TOnlineRequest and runs it inside a private multi handle, so a stop
 * request can wake the wait at once. Callbacks share one Exchange to gather the final reply's
 * header lines, the body, the peer certificate and the reason an aborted transfer stopped.
 * Redirects are not followed here: the body of a 301 or 302 reply goes to a capped buffer instead
 * of the caller's stream, and the caller decides what happens next. Each exported method is
 * noexcept and turns any exception into an error answer or nullopt.
 */
#include "foundation/online/CurlLibrary.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// The body of a redirect is kept only in case it ends the chain; more of it is not worth keeping.
constexpr std::size_t kMaxKeptRedirectBody = 64 * 1024;

void initialiseCurlOnce()
{
    // call_once runs the global initialisation a single time per process, however many threads
    // reach Perform.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Deleters let unique_ptr release libcurl and OpenSSL objects on every return path, early returns
// included.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Part PART of URL (percent-decoded when FLAGS hold CURLU_URLDECODE); nullopt when URL has none.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned int flags)
{
    // curl_url_get hands out a buffer allocated by libcurl; it is copied and then released with
    // curl_free.
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// URL read by libcurl's parser with FLAGS; null when it is no URL.
CurlUrl parsedUrl(const std::string& url, unsigned int flags)
{
    // A null from curl_url() is treated the same as text that does not parse.
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK)
        return nullptr;
    return parsed;
}

// Only 301 and 302 count as redirects; 303, 307 and 308 replies are passed on as final answers.
bool isRedirect(long status) { return status == 301 || status == 302; }

long responseCode(CURL* easy)
{
    // Stays 0 when libcurl has no status yet or the query fails.
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so only the returned length is copied.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string nameText(const X509_NAME* name)
{
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    // Removing ASN1_STRFLGS_ESC_MSB prints bytes above 0x7F as they are instead of escaping them,
    // so UTF-8 names stay readable.
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    return bioText(bio.get());
}

std::string commonName(const X509_NAME* name)
{
    // Takes the first common-name entry only, as its raw bytes, with no conversion of its string
    // type.
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    const ASN1_STRING* value = index < 0 ? nullptr : X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    if (value == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

std::string serialText(const ASN1_INTEGER* serial)
{
    // Converts through a BIGNUM to decimal text; both frees accept null, so a failure at either
    // step gives the empty text without a leak.
    BIGNUM* number = ASN1_INTEGER_to_BN(serial, nullptr);
    char* text = number == nullptr ? nullptr : BN_bn2dec(number);
    std::string result = text == nullptr ? std::string() : std::string(text);
    OPENSSL_free(text);
    BN_free(number);
    return result;
}

std::string fingerprintText(const X509* certificate)
{
    // The SHA-1 digest of the certificate as upper-case hex pairs joined by colons; for example,
    // bytes 0xAB 0x01 give "AB:01", and the 20-byte digest gives 59 characters.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest.data(), &length) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
        text += fmt::format("{}{:02X}", i == 0 ? "" : ":", digest[i]);
    return text;
}

std::string validityText(const X509* certificate)
{
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    // The result reads "valid from <notBefore> to <notAfter>", each time in ASN1_TIME_print's
    // format.
    BIO_puts(bio.get(), "valid from ");
    ASN1_TIME_print(bio.get(), X509_get0_notBefore(certificate));
    BIO_puts(bio.get(), " to ");
    ASN1_TIME_print(bio.get(), X509_get0_notAfter(certificate));
    return bioText(bio.get());
}

// What one request collects while it runs. libcurl calls back on the requesting thread.
struct Exchange {
    CURL* easy = nullptr;
    const TOnlineRequest* request = nullptr;
    std::ostream* response = nullptr;
    TLayeredTransportCertificateInformation certificate;
    std::vector<std::string> headerLines;
    std::string redirectBody;
    // Counts body bytes of every reply in the transfer, redirect bodies included, against
    // MaxResponseSize.
    std::int64_t received = 0;
    // These flags tell performOnce why libcurl stopped after a callback refused data or asked to
    // abort.
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
};

// The peer's certificate, once the TLS layer has it.
void takeCertificate(Exchange& exchange)
{
    const curl_tlssessioninfo* session = nullptr;
    // Only the OpenSSL backend is read; with any other backend the certificate stays invalid.
    if (curl_easy_getinfo(exchange.easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
        session->backend != CURLSSLBACKEND_OPENSSL || session->internals == nullptr)
        return;
    auto* ssl = static_cast<SSL*>(session->internals);
    // The get0 call takes no reference, so the certificate is not freed here.
    const X509* peer = SSL_get0_peer_certificate(ssl);
    if (peer == nullptr)
        return;
    TLayeredTransportCertificateInformation& information = exchange.certificate;
    information.SSLVersion = SSL_get_version(ssl);
    const char* cipher = SSL_get_cipher_name(ssl);
    information.CipherName = cipher == nullptr ? "" : cipher;
    information.SerialNumber = serialText(X509_get0_serialNumber(peer));
    information.PeerIssuer = nameText(X509_get_issuer_name(peer));
    information.PeerSubject = nameText(X509_get_subject_name(peer));
    information.PeerName = commonName(X509_get_subject_name(peer));
    information.PeerFingerprint = fingerprintText(peer);
    information.CertificateInfo = validityText(peer);
    // Valid is set last; onHeader checks it, so the certificate is read a single time per request.
    information.Valid = true;
}

// Returning any count other than the one given makes libcurl abort the transfer, so an exception
// becomes 0 instead of escaping into C code.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // Header lines arrive with their CR LF; those are stripped before the line is kept.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    try {
        // A proxy's answer to CONNECT and interim answers come first; only the last one counts.
        if (line.starts_with("HTTP/"))
            exchange.headerLines.clear();
        exchange.headerLines.emplace_back(line);
        // The first header line comes after the TLS handshake, so the session is there. When
        // reading fails, Valid stays false and the read is tried again on the next line.
        if (exchange.request->CollectCertificate && !exchange.certificate.Valid)
            takeCertificate(exchange);
    } catch (...) {
        return 0;
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    const std::int64_t limit = exchange.request->MaxResponseSize;
    // The check comes before counting. For example, with a limit of 100, 90 bytes received and a
    // chunk of 20, 110 exceeds the limit, so tooLarge is set and 0 aborts the transfer.
    if (limit > 0 && exchange.received + static_cast<std::int64_t>(length) > limit) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.received += static_cast<std::int64_t>(length);
    try {
        // The status of the reply in progress decides where its body goes: a redirect's body never
        // reaches the caller's stream.
        if (isRedirect(responseCode(exchange.easy))) {
            // room is what is left of the cap. For example, with 60 KiB kept and an 8 KiB chunk, 4
            // KiB is stored and the rest dropped, while the full length is still returned so the
            // transfer goes on.
            const std::size_t room = kMaxKeptRedirectBody - std::min(kMaxKeptRedirectBody, exchange.redirectBody.size());
            exchange.redirectBody.append(data, std::min(room, length));
            return length;
        }
        exchange.response->write(data, static_cast<std::streamsize>(length));
        // A stream that fails on write aborts the transfer, and writeFailed records the reason.
        if (!*exchange.response) {
            exchange.writeFailed = true;
            return 0;
        }
    } catch (...) {
        exchange.writeFailed = true;
        return 0;
    }
    return length;
}

// A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) noexcept
{
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.request->Cancel.stop_requested()) {
        exchange.cancelled = true;
        return 1;
    }
    const auto* progress = exchange.request->OnProgress;
    // The callback sees only bytes of a non-redirect reply, once any have arrived; an empty
    // callback is skipped, and total is 0 when the size is unknown.
    if (progress != nullptr && *progress && now > 0 && !isRedirect(responseCode(exchange.easy))) {
        try {
            (*progress)(now, total);
        } catch (...) {
            // An exception from the callback aborts the transfer rather than crossing into
            // libcurl.
            return 1;
        }
    }
    return 0;
}

// The easy handle added to a multi handle for as long as this lives.
class AddedHandle {
public:
    // Whether the add succeeded is recorded, so the destructor removes only a handle that was
    // really added.
    AddedHandle(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy), added_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~AddedHandle()
    {
        if (added_)
            curl_multi_remove_handle(multi_, easy_);
    }
    AddedHandle(const AddedHandle&) = delete;
    AddedHandle& operator=(const AddedHandle&) = delete;
    bool added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_;
};

// Runs the transfer of EASY to its end, or until CANCEL is asked to stop: a stop request wakes
// the wait at once, so a job stops within a fraction of a second also while a server is silent.
// CANCELLED tells the two apart.
CURLcode runTransfer(CURL* easy, const std::stop_token& cancel, bool& cancelled)
{
    // A multi handle is used even for one transfer, because its poll can be woken from another
    // thread.
    const std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    // Declared after multi, so the handle is removed before the multi handle is cleaned up.
    const AddedHandle added(multi.get(), easy);
    if (!added.added())
        return CURLE_OUT_OF_MEMORY;
    CURLM* waker = multi.get();
    // The callback runs on the thread that asks for the stop and breaks curl_multi_poll at once.
    // If the stop was already requested, it runs here, and the loop's first check then returns.
    const std::stop_callback wake(cancel, [waker] { curl_multi_wakeup(waker); });
    // Starts at 1 so the loop runs at least once.
    int running = 1;
    while (running > 0) {
        if (cancel.stop_requested()) {
            cancelled = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (curl_multi_perform(waker, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        // The poll waits at most one second when nothing happens, so the loop also rechecks the
        // stop on its own.
        if (running > 0 && curl_multi_poll(waker, nullptr, 0, 1000, nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
    int left = 0;
    // The done message for this easy handle carries the transfer's own result code.
    while (const CURLMsg* message = curl_multi_info_read(waker, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

void setProxy(CURL* easy, const TOnlineRequest& request)
{
    if (request.ProxyAddress.empty()) {
        // An empty proxy also keeps libcurl from taking one from the environment on its own.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, request.ProxyAddress.c_str());
    // The proxy is always spoken to in plain HTTP.
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!request.ProxyUserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.ProxyUserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.ProxyPassword.c_str());
    }
    // Hosts in the bypass list are reached directly; an empty list bypasses none.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, request.ProxyBypass.c_str());
}

void setTrustAnchors(CURL* easy, const std::string& bundle)
{
    // Verification is always on: the chain is checked and the host must match the certificate. An
    // empty bundle leaves libcurl's default anchors.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (bundle.empty())
        return;
    // Only this bundle: the system's folder of anchors is switched off.
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
}

curl_slist* headerList(const std::vector<std::string>& lines)
{
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        // The list stops at the first line that cannot be appended, keeping those before it. No
        // lines give null, and libcurl then sends only its own headers.
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr)
            break;
        list = longer;
    }
    return list;
}

TOnlineAnswer performOnce(const TOnlineRequest& request, std::ostream& response)
{
    TOnlineAnswer answer;
    const std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) {
        answer.Error = "cannot create an HTTP request";
        return answer;
    }
    CURL* handle = easy.get();
    Exchange exchange;
    exchange.easy = handle;
    exchange.request = &request;
    exchange.response = &response;
    // The error buffer and the header list must outlive the transfer, because libcurl keeps
    // pointers to both instead of copying them.
    std::array<char, CURL_ERROR_SIZE> errorText{};
    const std::unique_ptr<curl_slist, CurlListDeleter> headers(headerList(request.HeaderLines));

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText.data());
    curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A stop must not wait for a name lookup: without this, removing the transfer joins the
    // resolver thread, which sits in getaddrinfo for as long as the name server takes. The thread
    // is left to finish on its own and frees what it holds.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    // Only http and https may be used, whatever the address names.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to the caller, which checks each target's scheme.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeout.count()));
    // A TimeLeft of 0 means no limit to libcurl.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TimeLeft.count()));
    // The rate is at least 1 byte per second; a StallTimeout of 0 switches the low-speed check
    // off.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::int64_t>(1, request.MinimumRate)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.StallTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    // The progress callback is called only with progress switched on.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    setTrustAnchors(handle, request.CaBundle);
    setProxy(handle, request);
    if (request.Body != nullptr) {
        // A body always goes as POST fields; for another method, CUSTOMREQUEST only replaces the
        // method word. libcurl does not copy POSTFIELDS, so Body must live until the transfer
        // ends.
        if (request.Method == "POST")
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body->data());
    } else if (request.Method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }

    const CURLcode result = runTransfer(handle, request.Cancel, exchange.cancelled);
    // The certificate is passed on even when the transfer failed.
    answer.Certificate = std::move(exchange.certificate);
    // Any libcurl result other than success means no response. The recorded reasons are checked in
    // this order, and libcurl's own text comes last.
    if (result == CURLE_OK) {
        answer.Responded = true;
        answer.Status = responseCode(handle);
        answer.HeaderLines = std::move(exchange.headerLines);
        answer.RedirectBody = std::move(exchange.redirectBody);
    } else if (exchange.tooLarge) {
        answer.Error = fmt::format("the reply is larger than {} bytes", request.MaxResponseSize);
    } else if (exchange.cancelled) {
        answer.Error = "cancelled";
    } else if (exchange.writeFailed) {
        answer.Error = "the reply could not be stored";
    } else {
        // The error buffer's message is preferred, as it is more specific than the generic text
        // for the code.
        answer.Error = errorText[0] != '\0' ? std::string(errorText.data()) : curl_easy_strerror(result);
    }
    return answer;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

// Any exception becomes an answer with Error set and Responded false.
TOnlineAnswer TCurlOnlineLibrary::Perform(const TOnlineRequest& request, std::ostream& response) noexcept
{
    try {
        initialiseCurlOnce();
        return performOnce(request, response);
    } catch (const std::exception& e) {
        TOnlineAnswer answer;
        answer.Error = e.what();
        return answer;
    }
}

// The value is read by libcurl's URL parser, the one that later reads the address for the
// connection: whatever the user name and password hold, they are found whole or the value is
// refused whole, so no part of them can pass for a host.
std::optional<TProxyAddress> TCurlOnlineLibrary::ReadProxyAddress(const std::string& value) noexcept
{
    try {
        // CURLU_GUESS_SCHEME accepts "host:port" without a scheme; whatever scheme is found or
        // guessed must be http, or the value is refused.
        const CurlUrl url = parsedUrl(value, CURLU_GUESS_SCHEME);
        if (!url)
            return std::nullopt;
        const std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME, 0);
        const std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST, 0);
        if (!scheme || !equalsIgnoringAsciiCase(*scheme, "http") || !host || host->empty())
            return std::nullopt;
        TProxyAddress proxy;
        proxy.HostAndPort = *host;
        // The port part is absent unless the value gives one, so no default port is added.
        if (const std::optional<std::string> port = urlPart(url.get(), CURLUPART_PORT, 0))
            proxy.HostAndPort += ":" + *port;
        proxy.UserName = urlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
        proxy.Password = urlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
        // A password without a user name gets an empty user name, so the two always come as a
        // pair.
        if (proxy.Password && !proxy.UserName)
            proxy.UserName = std::string();
        return proxy;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> TCurlOnlineLibrary::WithoutCredentials(const std::string& url) noexcept
{
    try {
        // Any scheme is accepted here, so addresses libcurl cannot fetch can still be read.
        const CurlUrl parsed = parsedUrl(url, CURLU_NON_SUPPORT_SCHEME);
        if (!parsed)
            return std::nullopt;
        // Without credentials the text is returned exactly as given, not rebuilt by the parser.
        if (!urlPart(parsed.get(), CURLUPART_USER, 0) && !urlPart(parsed.get(), CURLUPART_PASSWORD, 0))
            return url;
        if (curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
            curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK)
            return std::nullopt;
        // Rebuilt by the parser, so its form can differ from the input in more than the
        // credentials.
        return urlPart(parsed.get(), CURLUPART_URL, 0);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> TCurlOnlineLibrary::HostPart(const std::string& url) noexcept
{
    try {
        const CurlUrl parsed = parsedUrl(url, 0);
        if (!parsed || curl_url_set(parsed.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK ||
            curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
            curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
            curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK)
            return std::nullopt;
        return urlPart(parsed.get(), CURLUPART_URL, 0);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<IOnlineLibrary::TResolved> TCurlOnlineLibrary::Resolve(const std::string& current,
                                                                    const std::string& location) noexcept
{
    try {
        const CurlUrl url = parsedUrl(current, 0);
        // The current address is parsed first, so a relative location resolves against it.
        if (!url || location.empty())
            return std::nullopt;
        std::optional<std::string> fromScheme = urlPart(url.get(), CURLUPART_SCHEME, 0);
        if (!fromScheme || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
            return std::nullopt;
        std::optional<std::string> toScheme = urlPart(url.get(), CURLUPART_SCHEME, 0);
        std::optional<std::string> address = urlPart(url.get(), CURLUPART_URL, 0);
        if (!toScheme || !address)
            return std::nullopt;
        return TResolved{std::move(*fromScheme), std::move(*toScheme), std::move(*address)};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> TCurlOnlineLibrary::Sha1Hex(std::string_view text) noexcept
{
    try {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1)
            return std::nullopt;
        std::string hex;
        // Lower-case hex with no separators: 40 characters for SHA-1.
        for (unsigned int i = 0; i < length; ++i)
            hex += fmt::format("{:02x}", digest[i]);
        return hex;
    } catch (...) {
        return std::nullopt;
    }
}

IOnlineLibrary* KorvexOnlineLibrary(int interfaceVersion, const char* programVersion)
{
    // Both the interface number and the program's version must match exactly, or no library is
    // given.
    if (interfaceVersion != kOnlineLibraryInterfaceVersion || programVersion == nullptr ||
        std::string_view(programVersion) != KORVEX_VERSION)
        return nullptr;
    // One static instance is shared by all callers and built on the first successful call.
    static TCurlOnlineLibrary library;
    return &library;
}
