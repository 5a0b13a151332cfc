// RSAParameters: the components of an RSA key as big-endian unsigned byte arrays, encoded as a
// record (wire order D, DP, DQ, Exponent, InverseQ, Modulus, P, Q). A public key carries only
// Exponent and Modulus; the other arrays are empty and encode as count 0.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "net/Vantorel.Serialization/Record.h"

namespace Vantorel::Wispmarsh::Common::Utils {

struct RSAParameters {
    std::vector<uint8_t> D;         // private exponent
    std::vector<uint8_t> DP;        // d mod (p - 1)
    std::vector<uint8_t> DQ;        // d mod (q - 1)
    std::vector<uint8_t> Exponent;  // public exponent
    std::vector<uint8_t> InverseQ;  // q^-1 mod p
    std::vector<uint8_t> Modulus;
    std::vector<uint8_t> P;
    std::vector<uint8_t> Q;

    friend bool operator==(const RSAParameters&, const RSAParameters&) = default;
};

}  // namespace Vantorel::Wispmarsh::Common::Utils

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::Utils::RSAParameters> {
    using T = Vantorel::Wispmarsh::Common::Utils::RSAParameters;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.Utils.RSAParameters";
    static constexpr auto Fields =
        std::make_tuple(ArrayField("D", &T::D), ArrayField("DP", &T::DP), ArrayField("DQ", &T::DQ),
                        ArrayField("Exponent", &T::Exponent), ArrayField("InverseQ", &T::InverseQ),
                        ArrayField("Modulus", &T::Modulus), ArrayField("P", &T::P), ArrayField("Q", &T::Q));
};
