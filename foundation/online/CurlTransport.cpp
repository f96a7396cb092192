#include "foundation/online/CurlTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <mutex>
#include <sstream>

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "foundation/logging/LogFile.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/SystemDebugOutput.h"

namespace {

constexpr std::string_view kTrace = "TLayeredTransportSynapse.DoHTTPMethod: ";
// The body of a redirect is kept only in case it ends the chain; more of it is not worth keeping.
constexpr std::size_t kMaxKeptRedirectBody = 64 * 1024;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

bool isRedirect(long status) { return status == 301 || status == 302; }

long responseCode(CURL* easy)
{
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Scheme, host and port of URL: what a log file may hold of an address whose path can carry
// personal data.
std::string hostPart(const std::string& url)
{
    const std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    char* text = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return "(unreadable address)";
    const CurlText owned(text);
    return owned.get();
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string nameText(const X509_NAME* name)
{
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    return bioText(bio.get());
}

std::string commonName(const X509_NAME* name)
{
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    const ASN1_STRING* value = index < 0 ? nullptr : X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    if (value == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

std::string serialText(const ASN1_INTEGER* serial)
{
    BIGNUM* number = ASN1_INTEGER_to_BN(serial, nullptr);
    char* text = number == nullptr ? nullptr : BN_bn2dec(number);
    std::string result = text == nullptr ? std::string() : std::string(text);
    OPENSSL_free(text);
    BN_free(number);
    return result;
}

std::string fingerprintText(const X509* certificate)
{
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
    BIO_puts(bio.get(), "valid from ");
    ASN1_TIME_print(bio.get(), X509_get0_notBefore(certificate));
    BIO_puts(bio.get(), " to ");
    ASN1_TIME_print(bio.get(), X509_get0_notAfter(certificate));
    return bioText(bio.get());
}

// What one request collects while it runs. libcurl calls back on the requesting thread.
struct Exchange {
    CURL* easy = nullptr;
    TLayeredTransport* transport = nullptr;
    std::ostream* response = nullptr;
    bool collectCertificate = false;
    std::vector<std::string> headerLines;
    std::string redirectBody;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
};

// The peer's certificate, once the TLS layer has it.
void takeCertificate(Exchange& exchange)
{
    const curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(exchange.easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
        session->backend != CURLSSLBACKEND_OPENSSL || session->internals == nullptr)
        return;
    auto* ssl = static_cast<SSL*>(session->internals);
    const X509* peer = SSL_get0_peer_certificate(ssl);
    if (peer == nullptr)
        return;
    TLayeredTransportCertificateInformation& information = exchange.transport->CertificateInformation;
    information.SSLVersion = SSL_get_version(ssl);
    const char* cipher = SSL_get_cipher_name(ssl);
    information.CipherName = cipher == nullptr ? "" : cipher;
    information.SerialNumber = serialText(X509_get0_serialNumber(peer));
    information.PeerIssuer = nameText(X509_get_issuer_name(peer));
    information.PeerSubject = nameText(X509_get_subject_name(peer));
    information.PeerName = commonName(X509_get_subject_name(peer));
    information.PeerFingerprint = fingerprintText(peer);
    information.CertificateInfo = validityText(peer);
    information.Valid = true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    try {
        // A proxy's answer to CONNECT and interim answers come first; only the last one counts.
        if (line.starts_with("HTTP/"))
            exchange.headerLines.clear();
        exchange.headerLines.emplace_back(line);
        if (exchange.collectCertificate && !exchange.transport->CertificateInformation.Valid)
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
    const std::int64_t limit = exchange.transport->MaxResponseSize;
    if (limit > 0 && exchange.received + static_cast<std::int64_t>(length) > limit) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.received += static_cast<std::int64_t>(length);
    try {
        if (isRedirect(responseCode(exchange.easy))) {
            const std::size_t room = kMaxKeptRedirectBody - std::min(kMaxKeptRedirectBody, exchange.redirectBody.size());
            exchange.redirectBody.append(data, std::min(room, length));
            return length;
        }
        exchange.response->write(data, static_cast<std::streamsize>(length));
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

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) noexcept
{
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.transport->Cancel.stop_requested()) {
        exchange.cancelled = true;
        return 1;
    }
    if (exchange.transport->OnProgress && now > 0 && !isRedirect(responseCode(exchange.easy))) {
        try {
            exchange.transport->OnProgress(now, total);
        } catch (...) {
            return 1;
        }
    }
    return 0;
}

// The easy handle added to a multi handle for as long as this lives.
class AddedHandle {
public:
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
    const std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    const AddedHandle added(multi.get(), easy);
    if (!added.added())
        return CURLE_OUT_OF_MEMORY;
    CURLM* waker = multi.get();
    const std::stop_callback wake(cancel, [waker] { curl_multi_wakeup(waker); });
    int running = 1;
    while (running > 0) {
        if (cancel.stop_requested()) {
            cancelled = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (curl_multi_perform(waker, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (running > 0 && curl_multi_poll(waker, nullptr, 0, 1000, nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(waker, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

// The reply's end is marked by the server: a Content-Length or chunked transfer coding among the
// header LINES of the final reply.
bool hasDelimitedBody(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view name = std::string_view(line).substr(0, colon);
        if (platform::EqualsIgnoringAsciiCase(name, "content-length"))
            return true;
        if (platform::EqualsIgnoringAsciiCase(name, "transfer-encoding") &&
            platform::AsciiLowerCase(std::string_view(line).substr(colon + 1)).find("chunked") != std::string::npos)
            return true;
    }
    return false;
}

struct Answer {
    bool responded = false;
    long status = 0;
    std::vector<std::string> headerLines;
    std::string redirectBody;
};

void setProxy(CURL* easy, const TLayeredTransportProxy& proxy)
{
    if (!proxy.Enabled || proxy.Host.empty()) {
        // An empty proxy also keeps libcurl from taking one from the environment on its own.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    const std::string address = "http://" + proxy.Host + (proxy.Port.empty() ? "" : ":" + proxy.Port);
    curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!proxy.UserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.UserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.Bypass.c_str());
}

void setTrustAnchors(CURL* easy, bool verifyPeerAgainstProgramBundle)
{
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string bundle;
    if (verifyPeerAgainstProgramBundle)
        bundle = platform::ProgramFolder() + "cacert.pem";
    else
        bundle = WebServicesConfig().CaBundleOverride;
    if (bundle.empty())
        return;
    // Only this bundle: the system's folder of anchors is switched off.
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
}

curl_slist* requestHeaders(const TLayeredTransport& transport)
{
    std::vector<std::string> lines;
    if (!transport.ContentType.empty())
        lines.push_back("Content-Type: " + transport.ContentType);
    if (!transport.UserAgent.empty())
        lines.push_back("User-Agent: " + transport.UserAgent);
    for (const std::string& line : transport.Headers) {
        if (const std::optional<TTransportHeader> header = ParseTransportHeader(line))
            lines.push_back(header->Name + ": " + header->Value);
        else
            platform::SystemDebugOutput(std::string(kTrace) + "header line dropped");
    }
    // A body is sent at once, without waiting for "100 Continue".
    lines.emplace_back("Expect:");
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr)
            break;
        list = longer;
    }
    return list;
}

Answer performOnce(TLayeredTransport& transport, std::string_view method, const std::string& url,
                   const std::string* body, std::ostream& response, std::chrono::milliseconds timeLeft)
{
    Answer answer;
    const std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) {
        transport.LastError = "cannot create an HTTP request";
        return answer;
    }
    CURL* handle = easy.get();
    Exchange exchange;
    exchange.easy = handle;
    exchange.transport = &transport;
    exchange.response = &response;
    exchange.collectCertificate = transport.VerifyPeer;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    const std::unique_ptr<curl_slist, CurlListDeleter> headers(requestHeaders(transport));

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText.data());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transport.ConnectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLeft.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::int64_t>(1, transport.MinimumRate)));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(transport.StallTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    setTrustAnchors(handle, transport.VerifyPeer);
    setProxy(handle, transport.Proxy);
    if (body != nullptr) {
        if (method == "POST")
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
    } else if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
    }

    const CURLcode result = runTransfer(handle, transport.Cancel, exchange.cancelled);
    if (result == CURLE_OK) {
        answer.responded = true;
        answer.status = responseCode(handle);
        transport.BodyDelimited = hasDelimitedBody(exchange.headerLines);
        answer.headerLines = std::move(exchange.headerLines);
        answer.redirectBody = std::move(exchange.redirectBody);
        transport.LastError.clear();
    } else if (exchange.tooLarge) {
        transport.LastError = fmt::format("the reply is larger than {} bytes", transport.MaxResponseSize);
    } else if (exchange.cancelled) {
        transport.LastError = "cancelled";
    } else if (exchange.writeFailed) {
        transport.LastError = "the reply could not be stored";
    } else {
        transport.LastError = errorText[0] != '\0' ? std::string(errorText.data()) : curl_easy_strerror(result);
    }
    return answer;
}

} // namespace

TLayeredTransportSynapse::TLayeredTransportSynapse() { initialiseCurlOnce(); }

std::unique_ptr<TLayeredTransport> TLayeredTransportSynapse::Create()
{
    return std::make_unique<TLayeredTransportSynapse>();
}

bool TLayeredTransportSynapse::Get(const std::string& url, std::ostream& response)
{
    return DoHTTPMethod("GET", url, nullptr, response);
}

bool TLayeredTransportSynapse::Post(const std::string& url, std::istream& request, std::ostream& response)
{
    const std::string body(std::istreambuf_iterator<char>(request), {});
    return DoHTTPMethod("POST", url, &body, response);
}

bool TLayeredTransportSynapse::Patch(const std::string& url, std::istream& request, std::ostream& response)
{
    const std::string body(std::istreambuf_iterator<char>(request), {});
    return DoHTTPMethod("PATCH", url, &body, response);
}

bool TLayeredTransportSynapse::DoHTTPMethod(std::string_view method, const std::string& url, const std::string* body,
                                            std::ostream& response)
{
    std::string current = url;
    Answer answer;
    BodyDelimited = false;
    const auto deadline = std::chrono::steady_clock::now() + TotalTimeout;
    for (std::int32_t requests = 1;; ++requests) {
        CertificateInformation = {};
        // libcurl reads 0 as no limit; a deadline that has passed leaves the smallest one.
        std::chrono::milliseconds timeLeft{0};
        if (TotalTimeout.count() > 0)
            timeLeft = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   deadline - std::chrono::steady_clock::now()));
        answer = performOnce(*this, method, current, body, response, timeLeft);
        StatusCode = static_cast<std::int32_t>(answer.status);
        LogRequest(method, StatusCode, current);
        LogCertificate(CertificateInformation);
        if (!answer.responded) {
            platform::SystemDebugOutput(std::string(kTrace) + LastError);
            Korvex3Logger().LogError(
                fmt::format("TLayeredTransportSynapse.DoHTTPMethod({}, {}): {}", method, hostPart(current), LastError));
            return false;
        }
        if (StatusCode != 200)
            platform::SystemDebugOutput(fmt::format("{}status code: {}", kTrace, StatusCode));
        if (!isRedirect(answer.status))
            return true;
        platform::SystemDebugOutput(std::string(kTrace) + "redirect detected...");
        const std::optional<std::string> location = FindLocationHeader(answer.headerLines);
        if (location)
            platform::SystemDebugOutput(std::string(kTrace) + "redirecting to " + *location);
        if (!FollowRedirects || !location || requests >= MaxRedirects)
            break;
        const std::optional<std::string> next = ResolveRedirect(current, *location);
        if (!next) {
            platform::SystemDebugOutput(std::string(kTrace) + "redirect refused: " + *location);
            break;
        }
        current = *next;
    }
    // The chain ended on a redirect: its body is the answer.
    response.write(answer.redirectBody.data(), static_cast<std::streamsize>(answer.redirectBody.size()));
    return true;
}

std::optional<std::string> FindLocationHeader(const std::vector<std::string>& lines)
{
    std::optional<std::string> location;
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || !platform::EqualsIgnoringAsciiCase(std::string_view(line).substr(0, colon), "location"))
            continue;
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ')
            value.remove_prefix(1);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ')
            value.remove_suffix(1);
        location = std::string(value);
    }
    return location;
}

std::optional<std::string> ResolveRedirect(const std::string& current, const std::string& location)
{
    const std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || location.empty() || curl_url_set(url.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* oldScheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &oldScheme, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText fromScheme(oldScheme);
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* newScheme = nullptr;
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &newScheme, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText toScheme(newScheme);
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText address(resolved);
    const std::string_view to(toScheme.get());
    if (to != "https" && (to != "http" || std::string_view(fromScheme.get()) == "https"))
        return std::nullopt;
    return std::string(address.get());
}

void LayersTransportSynapseStartup()
{
    initialiseCurlOnce();
    SetDefaultTransportClass(&TLayeredTransportSynapse::Create);
}

void LayersTransportSynapseTeardown() { SetDefaultTransportClass(nullptr); }
