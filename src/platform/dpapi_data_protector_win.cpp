#include "platform/dpapi_data_protector_win.h"

#include <windows.h>

#include <dpapi.h>

#include <climits>

namespace talv {

namespace {

// Extra input bound to every sealed value, so blobs sealed by other programs of this user do
// not open here.
constexpr char entropyText[] = "TALVERO stored secret";

DATA_BLOB blobOf(const Bytes &bytes)
{
    DATA_BLOB blob{};
    blob.cbData = DWORD(bytes.size());
    blob.pbData = const_cast<BYTE *>(bytes.data());
    return blob;
}

DATA_BLOB entropy()
{
    DATA_BLOB blob{};
    blob.cbData = DWORD(sizeof entropyText - 1);
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(entropyText));
    return blob;
}

// Copies a blob that the API allocated and frees it, wiping it first when it held a secret.
Bytes takeBlob(DATA_BLOB &blob, bool secret)
{
    Bytes out(blob.pbData, blob.pbData + blob.cbData);
    if (secret)
        SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

} // namespace

std::optional<Bytes> DpapiDataProtector::protect(const Bytes &clear)
{
    if (clear.size() > size_t(UINT_MAX))
        return std::nullopt;
    DATA_BLOB in = blobOf(clear);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"TALVERO", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return std::nullopt;
    return takeBlob(out, false);
}

std::optional<Bytes> DpapiDataProtector::unprotect(const Bytes &sealed)
{
    if (sealed.empty() || sealed.size() > size_t(UINT_MAX))
        return std::nullopt;
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    return takeBlob(out, true);
}

} // namespace talv
