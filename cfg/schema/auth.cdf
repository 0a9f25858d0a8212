# Authentication services (the LDAP client is a common definition).
PROTOTYPE SECTION * aproxy "Authentication proxy";
PROTOTYPE SECTION * radius-client "RADIUS client";
PROTOTYPE SECTION * oob-auth "Out-of-band authentication";
PROTOTYPE SECTION * ntlm-auth "NTLM authentication";
PROTOTYPE SECTION * kerberos-auth "Kerberos authentication";
