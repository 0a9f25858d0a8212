# SSL parameters and certificate faking.
PROTOTYPE SECTION * ssl-params "SSL parameters";
PROTOTYPE SECTION * fake-cert "Certificate faking";
